# A loader of one picture one way, for callgrind's instruction counts (count_picture.sh).
add_executable(picture_count picture_count.cpp)
target_link_libraries(picture_count PRIVATE dovacore)
set_target_properties(picture_count PROPERTIES ENABLE_EXPORTS ON)
