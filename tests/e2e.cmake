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

file(GLOB DOVA_E2E_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/e2e/*_e2e.cpp)
foreach(src ${DOVA_E2E_TESTS})
  get_filename_component(name ${src} NAME_WE)
  add_executable(${name} ${src})
  target_link_libraries(${name} PRIVATE e2eharness GTest::gtest_main)
  add_dependencies(${name} dova padshim flipcount fx_red fx_timed ${DOVA_PLUGIN_TARGETS})
  # A caller's video driver must not reach the program: the harness sets its own.
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES TIMEOUT 300 LABELS e2e ENVIRONMENT "SDL_VIDEODRIVER=dummy" DISCOVERY_TIMEOUT 60)
endforeach()
