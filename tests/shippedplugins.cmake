# The shipped-plug-in tests load build/plugins/*.so: build those first.
add_dependencies(shippedplugins_test ${DOVA_PLUGIN_TARGETS})
