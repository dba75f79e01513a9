# Tests of the capture side of the media layer: the test-pattern camera, films (AVI reading
# and writing), the capture window and the VideoCapture control.
set(capture_test_libs video_media_capture video_media_codec video_frame vregistry)
# The capture threads of these two also run under ThreadSanitizer. The control test paints
# with QPainter, whose thread pool inside the uninstrumented Qt gives false reports there.
kit_test(test_pattern_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_pattern_test.cpp
  LIBS ${capture_test_libs} PkgConfig::FFMPEG LABELS threads TIMEOUT 60)
kit_test(film_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/film_test.cpp
  LIBS ${capture_test_libs} PkgConfig::FFMPEG LABELS threads TIMEOUT 60)
kit_test(film_pacing_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/film_pacing_test.cpp
  LIBS ${capture_test_libs} PkgConfig::FFMPEG LABELS threads TIMEOUT 30)
kit_test(capture_ctrl_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/capture_ctrl_test.cpp
  LIBS ${capture_test_libs} vhost TIMEOUT 60)
kit_test(capture_dialogs_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/capture_dialogs_test.cpp
  LIBS ${capture_test_libs} TIMEOUT 60)
kit_test_scale2(capture_dialogs_test *TextFit*)
kit_test(capture_service_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/capture_service_test.cpp
  LIBS ${capture_test_libs} TIMEOUT 60)
kit_test(capture_thinner_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/capture_thinner_test.cpp
  LIBS ${capture_test_libs} TIMEOUT 30)
# The V4L2 camera code against scripted cameras behind its device seam.
kit_test(v4l2_camera_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/v4l2_camera_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fake_v4l2_camera.cpp
  LIBS ${capture_test_libs} LABELS threads TIMEOUT 60)
