# End-to-end tests: the real dova under Xvfb, keys through xdotool, the pad through a FIFO.
add_library(padshim MODULE ${CMAKE_CURRENT_SOURCE_DIR}/e2e/padshim.c)
set_target_properties(padshim PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(padshim PRIVATE ${CMAKE_DL_LIBS})

add_library(flipcount MODULE ${CMAKE_CURRENT_SOURCE_DIR}/e2e/flipcount.c)
set_target_properties(flipcount PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
target_link_libraries(flipcount PRIVATE PkgConfig::SDL ${CMAKE_DL_LIBS})

add_library(e2eharness STATIC ${CMAKE_CURRENT_SOURCE_DIR}/e2e/harness.cpp)
# The pad's button names come from the program's own header.
target_include_directories(e2eharness PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/e2e ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(e2eharness PUBLIC
  DOVA_BUILD_DIR="${CMAKE_BINARY_DIR}" DOVA_PADSHIM="$<TARGET_FILE:padshim>"
  DOVA_FLIPCOUNT="$<TARGET_FILE:flipcount>")
target_link_libraries(e2eharness PUBLIC GTest::gtest PRIVATE PkgConfig::SDL)

# dova_e2e_test(name [SOURCE file] [DEFINITIONS def...] [DEPENDS target...] [ENVIRONMENT var...])
# One end-to-end test executable from e2e/<name>.cpp (or SOURCE) over the harness, built after
# DEPENDS; ctest runs each of its tests in the build folder with the label e2e.
function(dova_e2e_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SOURCE" "DEFINITIONS;DEPENDS;ENVIRONMENT")
  if(NOT arg_SOURCE)
    set(arg_SOURCE ${name}.cpp)
  endif()
  add_executable(${name} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/${arg_SOURCE})
  target_link_libraries(${name} PRIVATE e2eharness GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
  add_dependencies(${name} ${arg_DEPENDS})
  set(properties TIMEOUT 300 LABELS e2e)
  if(arg_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES ${properties} DISCOVERY_TIMEOUT 60)
endfunction()

# The run folder's program with its plug-ins and the fixture plug-ins the shows choose from.
# A caller's video driver must not reach the program: the harness sets its own.
set(DOVA_E2E_DEPENDS dova padshim flipcount fx_red fx_timed ${DOVA_PLUGIN_TARGETS})
dova_e2e_test(decoder_e2e DEPENDS ${DOVA_E2E_DEPENDS} ENVIRONMENT SDL_VIDEODRIVER=dummy
  DEFINITIONS DOVA_BAD_PICTURES="${DOVA_BAD_PICTURES}")
dova_e2e_test(orientation_e2e DEPENDS ${DOVA_E2E_DEPENDS} ENVIRONMENT SDL_VIDEODRIVER=dummy)
dova_e2e_test(show_e2e DEPENDS ${DOVA_E2E_DEPENDS} ENVIRONMENT SDL_VIDEODRIVER=dummy)
dova_e2e_test(startup_e2e DEPENDS ${DOVA_E2E_DEPENDS} ENVIRONMENT SDL_VIDEODRIVER=dummy)

# The SD-card folder's program started by its own start script; only cross builds lay the
# folder out (cmake/sdcard.cmake).
if(CMAKE_CROSSCOMPILING)
  dova_e2e_test(sdcard_e2e SOURCE sdcard.cpp DEPENDS sdcard
    DEFINITIONS DOVA_SDCARD_DIR="${CMAKE_BINARY_DIR}/sdcard/dova")
endif()
