# Bad picture fixtures for the decoder-process tests, unit and end-to-end; deferred until every
# test module has made its targets.
function(dova_bad_pictures)
  foreach(target pictureloader_test decoder_e2e)
    if(TARGET ${target})
      target_compile_definitions(${target} PRIVATE
        DOVA_BAD_PICTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures/pictures")
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL dova_bad_pictures)
