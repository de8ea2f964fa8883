# The catalogue benchmark runs from the build folder, where Vera.ttf lies for the progress text.
target_compile_definitions(catalogue_bench PRIVATE DOVA_BUILD_DIR="${CMAKE_BINARY_DIR}")
