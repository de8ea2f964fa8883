# The SD-card folder sdcard/dova/ of a cross build, laid out by scripts/arm-package from the
# built program and plug-ins and the sysroot's libraries; remade on every build.
add_custom_target(sdcard ALL
  COMMAND ${CMAKE_SOURCE_DIR}/scripts/arm-package --folder ${CMAKE_BINARY_DIR} ${CMAKE_SYSROOT}
          ${CMAKE_BINARY_DIR}/sdcard/dova
  VERBATIM)
add_dependencies(sdcard dova ${DOVA_PLUGIN_TARGETS})
