# FrameControl throughput: SendFrame and Receive of 1 MB frames against memcpy of the same bytes.
add_executable(frame_control_bench ${CMAKE_CURRENT_LIST_DIR}/frame_control_bench.cpp)
target_link_libraries(frame_control_bench PRIVATE video_net_frame video_net_rate video_frame vhost)
