# The scaled-picture tests write small PNG files by hand (zlib for the compressed stream).
target_link_libraries(scaledimage_test PRIVATE z)
