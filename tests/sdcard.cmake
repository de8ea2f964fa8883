# The SD-card folder's program started by its own start script (cross builds only, where
# cmake/sdcard.cmake lays the folder out).
if(TARGET sdcard)
  add_executable(sdcard_e2e ${CMAKE_CURRENT_SOURCE_DIR}/e2e/sdcard.cpp)
  target_link_libraries(sdcard_e2e PRIVATE e2eharness GTest::gtest_main)
  target_compile_definitions(sdcard_e2e PRIVATE DOVA_SDCARD_DIR="${CMAKE_BINARY_DIR}/sdcard/dova")
  add_dependencies(sdcard_e2e sdcard)
  gtest_discover_tests(sdcard_e2e WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES TIMEOUT 300 LABELS e2e DISCOVERY_TIMEOUT 60)
endif()
