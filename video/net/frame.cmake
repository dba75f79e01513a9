# FrameControl (framed frames) and Command (the command channel).
add_library(video_net_frame OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/frame_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_control_ctrl.cpp)
target_link_libraries(video_net_frame PUBLIC video_frame vthread)
if(TARGET video_net_rate)
  target_link_libraries(video_net_frame PUBLIC video_net_rate)
endif()
target_include_directories(video_net_frame PUBLIC ${PROJECT_SOURCE_DIR}/video)
