# Effect tests: a host of their own that loads the real plugins/*.so, with a scripted clock
# and recorders for SDL_Flip and sdlRotoZoom. Not linked with dovacore, whose clock it replaces.

# The real sdlRotoZoom under another name, so the host's recorder can stand in front of it.
add_library(effects_host_sdltools OBJECT ${CMAKE_SOURCE_DIR}/src/sdltools.cpp)
target_compile_definitions(effects_host_sdltools PRIVATE sdlRotoZoom=realSdlRotoZoom)
target_link_libraries(effects_host_sdltools PUBLIC PkgConfig::SDL)

add_executable(effects_test effects/host.cpp effects/effects_test.cpp effects/preview_test.cpp)
target_include_directories(effects_test PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(effects_test PRIVATE effects_host_sdltools dovascriptedhost GTest::gtest m)
target_compile_definitions(effects_test PRIVATE
  DOVA_PLUGIN_DIR="${CMAKE_BINARY_DIR}/plugins" DOVA_PREVIEW="$<TARGET_FILE:dova-preview>")
# Plug-ins bind to the services, the SDL_Flip recorder included, in this executable.
set_target_properties(effects_test PROPERTIES ENABLE_EXPORTS ON)
add_dependencies(effects_test ${DOVA_PLUGIN_TARGETS} dova-preview)
gtest_discover_tests(effects_test
  WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
  PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy"
  DISCOVERY_TIMEOUT 60)
