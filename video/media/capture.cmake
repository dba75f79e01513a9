# Capture side of the media layer: the capture-window service (V4L2 cameras and the test
# pattern), the driver dialogs, AVI reading and writing, and the VideoCapture control.
add_library(video_media_capture OBJECT
  ${CMAKE_CURRENT_LIST_DIR}/capture_service.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/capture_dialogs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/v4l2_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/system_v4l2_io.cpp
  ${CMAKE_CURRENT_LIST_DIR}/camera_frame_converter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/test_pattern_device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/film_reader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/avi_writer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/video_capture_ctrl.cpp
  # The stamp the test pattern draws is the one the programs read: one source for both.
  ${PROJECT_SOURCE_DIR}/apps/common/test_pattern_stamp.cpp
)
target_include_directories(video_media_capture PUBLIC ${PROJECT_SOURCE_DIR}/apps/common)
target_link_libraries(video_media_capture PUBLIC
  video_frame video_media_codec vregistry PkgConfig::FFMPEG PkgConfig::V4L2 Qt6::Widgets)
