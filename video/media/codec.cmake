# Codec side of the media layer: codec manager with the FFmpeg driver, the "Select Codec"
# dialog, DIB drawing, the picture object, and the Codec and VideoShow controls.
add_library(video_media_codec OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/codec_manager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ffmpeg_codec_driver.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ffmpeg_codec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/damaged_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_scaler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ffmpeg_log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_compressor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/frame_decompressor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dib_draw.cpp
  ${CMAKE_CURRENT_LIST_DIR}/select_codec_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/codec_ctrl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_show_ctrl.cpp
)
target_link_libraries(video_media_codec PUBLIC video_frame PkgConfig::FFMPEG Qt6::Widgets)
