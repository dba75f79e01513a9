# FrameControl (framed frames) and Command (the command channel, on video_net_rate's socket,
# thread and hand-off wrappers).
add_library(video_net_frame OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/frame_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_parser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_control_ctrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/windows1252.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_wire.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_ctrl.cpp)
target_link_libraries(video_net_frame PUBLIC video_net_rate video_frame vthread)
target_include_directories(video_net_frame PUBLIC ${PROJECT_SOURCE_DIR}/video)
