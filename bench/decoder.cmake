# The decoder benchmark runs from the build folder, where plugins/ lies for the transition.
target_compile_definitions(decoder_bench PRIVATE DOVA_BUILD_DIR="${CMAKE_BINARY_DIR}")
add_dependencies(decoder_bench ${DOVA_PLUGIN_TARGETS})
