# The screen tests record every frame the screens show: a recording SDL_Flip is linked into them.
foreach(name configdialog_test pathdialog_test nofilesfound_test)
  if(TARGET ${name})
    target_sources(${name} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/framecapture.cpp)
  endif()
endforeach()
