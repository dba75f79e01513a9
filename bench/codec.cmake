# Codec control: encode and decode time per 640 x 480 frame for MJPG and H264, each against
# libavcodec called directly on the same frames (conversion included). Goal: ratio <= 1.15.
# Not a test: run bin/codec_bench by hand (a few seconds).
add_executable(codec_bench ${CMAKE_CURRENT_LIST_DIR}/codec_bench.cpp)
target_link_libraries(codec_bench PRIVATE video_media_codec video_frame PkgConfig::FFMPEG Qt6::Widgets)
