# The helper bench/run uses around the programs and the reference tools (see bench_tool.cpp).
if(TARGET client_core)
  add_executable(bench_tool ${CMAKE_CURRENT_LIST_DIR}/bench_tool.cpp)
  target_link_libraries(bench_tool PRIVATE client_core video_media_capture video_media_codec video_frame vhost
                                           Qt6::Widgets)
endif()
