# FrameControl and Command.
kit_test(frame_parser_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_parser_tests.cpp
  LIBS video_net_frame video_net_rate video_frame)
kit_test(frame_control_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/frame_control_tests.cpp
  LIBS video_net_frame video_net_rate video_frame vhost)
kit_test(command_ctrl_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/command_ctrl_tests.cpp
          ${CMAKE_CURRENT_LIST_DIR}/command_wire_tests.cpp
  LIBS video_net_frame video_net_rate video_frame vhost rate_test_util LABELS net threads)
