# Tests of the codec side of the media layer: DIB drawing, codec manager and FFmpeg driver,
# the Codec and VideoShow controls.
add_library(codec_test_frames STATIC ${CMAKE_CURRENT_LIST_DIR}/dib_test_frames.cpp)
target_link_libraries(codec_test_frames PUBLIC video_api Qt6::Gui)
target_include_directories(codec_test_frames PUBLIC ${CMAKE_CURRENT_LIST_DIR})

kit_test(dib_draw_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/dib_draw_test.cpp
  LIBS video_media_codec video_frame codec_test_frames)
kit_test(codec_driver_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/codec_driver_test.cpp
  LIBS video_media_codec video_frame codec_test_frames)
kit_test(codec_ctrl_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/codec_ctrl_test.cpp
  LIBS video_media_codec video_frame codec_test_frames vhost)
kit_test(video_show_ctrl_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/video_show_ctrl_test.cpp
  LIBS video_media_codec video_frame codec_test_frames vhost)
kit_test(select_codec_dialog_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/select_codec_dialog_test.cpp
  LIBS video_media_codec video_frame)
kit_test_scale2(select_codec_dialog_test *TextFit*)
