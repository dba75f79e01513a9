# Test-pattern camera: frames per second and CPU time per frame at 640 x 480 with PreviewRate 1,
# through the VideoCapture control, against the bare drawing of the same frames.
add_executable(capture_bench ${CMAKE_CURRENT_LIST_DIR}/capture_bench.cpp)
target_link_libraries(capture_bench PRIVATE video_media_capture video_media_codec video_frame vregistry)
