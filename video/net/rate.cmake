# ConstantRate and the socket, thread and hand-off wrappers the network controls share.
add_library(video_net_rate OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/ip_socket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/worker_thread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ring_buffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/rate_engine.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_message_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/constant_rate_ctrl.cpp)
target_link_libraries(video_net_rate PUBLIC video_frame vthread vtimer)
