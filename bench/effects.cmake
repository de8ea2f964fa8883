# Effect benchmarks: a host of their own (scripted clock held mid-transition) loading the
# real plugins/*.so; and a small program for counting sdlRotoZoom's instructions under
# callgrind (bench/effects/count_rotozoom.sh). Not linked with dovacore, whose clock it replaces.
add_executable(effects_bench effects/effects_bench.cpp ${CMAKE_SOURCE_DIR}/src/sdltools.cpp)
target_include_directories(effects_bench PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(effects_bench PRIVATE dovascriptedhost benchmark::benchmark m)
target_compile_definitions(effects_bench PRIVATE DOVA_PLUGIN_DIR="${CMAKE_BINARY_DIR}/plugins")
set_target_properties(effects_bench PROPERTIES ENABLE_EXPORTS ON)
add_dependencies(effects_bench ${DOVA_PLUGIN_TARGETS})

add_executable(rotozoom_count effects/rotozoom_count.cpp ${CMAKE_SOURCE_DIR}/src/sdltools.cpp)
# The plain form comes from the tests, which hold sdlRotoZoom to it.
target_include_directories(rotozoom_count PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests/support)
target_link_libraries(rotozoom_count PRIVATE PkgConfig::SDL m)
