# Effect tests: a host of their own that loads the real plugins/*.so, with a scripted clock
# and recorders for SDL_Flip and sdlRotoZoom. Not linked with dovacore, whose clock it replaces.

# The real rotating zooms under other names, so the host's recorders can stand in front of them.
add_library(effects_host_sdltools OBJECT ${CMAKE_SOURCE_DIR}/src/sdltools.cpp)
target_compile_definitions(effects_host_sdltools PRIVATE sdlRotoZoom=realSdlRotoZoom
  sdlRotoZoomOver=realSdlRotoZoomOver)
target_link_libraries(effects_host_sdltools PUBLIC PkgConfig::SDL)

# The plain forms of the plug-ins that draw for themselves, the references of identity_test.
set(DOVA_PLAIN_PLUGIN_DIR ${CMAKE_BINARY_DIR}/tests/plainplugins)
file(GLOB DOVA_PLAIN_EFFECTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/effects/plain/*.cpp)
foreach(src ${DOVA_PLAIN_EFFECTS})
  get_filename_component(name ${src} NAME_WE)
  add_library(plain_${name} MODULE ${src})
  target_include_directories(plain_${name} PRIVATE ${CMAKE_SOURCE_DIR}/effects)
  target_link_libraries(plain_${name} PRIVATE PkgConfig::SDL m)
  set_target_properties(plain_${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY ${DOVA_PLAIN_PLUGIN_DIR})
  list(APPEND DOVA_PLAIN_PLUGIN_TARGETS plain_${name})
endforeach()

add_executable(effects_test effects/host.cpp effects/effects_test.cpp effects/preview_test.cpp
  effects/identity_test.cpp)
target_include_directories(effects_test PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(effects_test PRIVATE effects_host_sdltools dovascriptedhost GTest::gtest m)
target_compile_definitions(effects_test PRIVATE
  DOVA_PLUGIN_DIR="${CMAKE_BINARY_DIR}/plugins" DOVA_PLAIN_PLUGIN_DIR="${DOVA_PLAIN_PLUGIN_DIR}"
  DOVA_PREVIEW="$<TARGET_FILE:dova-preview>")
# Plug-ins bind to the services, the SDL_Flip recorder included, in this executable.
set_target_properties(effects_test PROPERTIES ENABLE_EXPORTS ON)
add_dependencies(effects_test ${DOVA_PLUGIN_TARGETS} ${DOVA_PLAIN_PLUGIN_TARGETS} dova-preview)
gtest_discover_tests(effects_test
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy"
  DISCOVERY_TIMEOUT 60)
