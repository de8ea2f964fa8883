# The blend test reads the cross-fade's arithmetic from the plug-ins' own header.
target_include_directories(blend565_test PRIVATE ${CMAKE_SOURCE_DIR}/effects)
