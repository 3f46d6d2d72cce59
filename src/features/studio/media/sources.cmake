# The studio's media pipeline (Qt Multimedia), a module the program loads the first time a video
# plays (studio_video_engine.h); the program itself is not linked to Qt Multimedia. Every target
# that uses the application code gets the module built beside it.
add_library(brisko_studio_media MODULE
  ${CMAKE_CURRENT_LIST_DIR}/studio_video_engine.cpp ${CMAKE_CURRENT_LIST_DIR}/studio_video_engine.h)
target_link_libraries(brisko_studio_media PRIVATE brisko_base Qt6::Multimedia)
brisko_use_pch(brisko_studio_media)
add_dependencies(brisko_app brisko_studio_media)
brisko_app_sources(studio_video_engine.h)
