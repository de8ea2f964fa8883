# The SD-card folder sdcard/dova/ of a cross build, laid out by scripts/arm-package from the
# built program and plug-ins, the device's own SDL (DOVA_ARMEL_SDL, from scripts/arm-sdl) and
# the sysroot's libraries; remade on every build. Without DOVA_ARMEL_SDL the folder carries
# the sysroot's desktop SDL and everything that one needs.
set(DOVA_ARMEL_SDL "" CACHE PATH "Prefix of the device's SDL 1.2 build (scripts/arm-sdl)")
add_custom_target(sdcard ALL
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/arm-package --folder ${CMAKE_BINARY_DIR} ${CMAKE_SYSROOT}
          ${CMAKE_BINARY_DIR}/sdcard/dova ${DOVA_ARMEL_SDL}
  VERBATIM)
add_dependencies(sdcard dova ${DOVA_PLUGIN_TARGETS})
