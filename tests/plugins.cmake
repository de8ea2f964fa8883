# Fixture plug-ins for the registry tests, built like the effects into testplugins/.
set(DOVA_TEST_PLUGIN_DIR ${CMAKE_BINARY_DIR}/testplugins)

function(dova_test_plugin name source)
  add_library(${name} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/fixtures/${source})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/effects)
  target_link_libraries(${name} PRIVATE PkgConfig::SDL)
  target_compile_definitions(${name} PRIVATE ${ARGN})
  set_target_properties(${name} PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${DOVA_TEST_PLUGIN_DIR})
  add_dependencies(plugins_test ${name})
endfunction()

dova_test_plugin(fx_red fill.cpp "FIXTURE_NAME=\"Red\"" "FIXTURE_RGB=255,0,0")
dova_test_plugin(fx_green fill.cpp "FIXTURE_NAME=\"Green\"" "FIXTURE_RGB=0,255,0")
dova_test_plugin(fx_blue fill.cpp "FIXTURE_NAME=\"Blue\"" "FIXTURE_RGB=0,0,255")
dova_test_plugin(fx_noname noname.cpp)
dova_test_plugin(fx_nofade nofade.cpp)
dova_test_plugin(fx_nullname nullname.cpp)
dova_test_plugin(fx_unbound unbound.cpp)
dova_test_plugin(fx_timed timed.cpp)
dova_test_plugin(fx_c cfill.c)
set_target_properties(fx_c PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)

target_compile_definitions(plugins_test PRIVATE DOVA_TEST_PLUGIN_DIR="${DOVA_TEST_PLUGIN_DIR}")
