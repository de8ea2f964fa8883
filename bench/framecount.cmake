# frame_count: frames of one effect or of sdlRotoZoom for counting ARM instructions under qemu
# (bench/effects/arm_frame_cost.sh). Not linked with dovacore, whose clock the host replaces.
add_executable(frame_count effects/frame_count.cpp ${CMAKE_SOURCE_DIR}/src/sdltools.cpp)
target_include_directories(frame_count PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(frame_count PRIVATE dovascriptedhost m)
set_target_properties(frame_count PROPERTIES ENABLE_EXPORTS ON)
add_dependencies(frame_count ${DOVA_PLUGIN_TARGETS})
