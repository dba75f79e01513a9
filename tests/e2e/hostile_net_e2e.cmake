# The programs among hostile peers and bad networks on loopback.
if(TARGET sender AND TARGET client AND TARGET video AND TARGET rate_test_util)
  kit_test(hostile_net_e2e_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostile_net_e2e_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/client_e2e_support.cpp
    LIBS vhost video_api rate_test_util LABELS e2e TIMEOUT 240)
  target_include_directories(hostile_net_e2e_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/video/net)
  add_dependencies(hostile_net_e2e_test sender client video)
endif()
