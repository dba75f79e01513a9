# ConstantRate and the network wrappers.
add_library(rate_test_util STATIC ${CMAKE_CURRENT_LIST_DIR}/net_test_util.cpp)
target_link_libraries(rate_test_util PUBLIC Qt6::Core)

kit_test(net_wrappers_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/net_wrappers_test.cpp
  LIBS video_net_rate video_frame rate_test_util TIMEOUT 60 LABELS net threads)

kit_test(ring_buffer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ring_buffer_test.cpp
  LIBS video_net_rate video_frame rate_test_util TIMEOUT 60 LABELS net)

kit_test(rate_engine_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rate_engine_test.cpp
  LIBS video_net_rate video_frame rate_test_util TIMEOUT 60 LABELS net)

kit_test(constant_rate_ctrl_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/constant_rate_ctrl_test.cpp
  LIBS video_net_rate video_frame rate_test_util Qt6::Widgets TIMEOUT 60 LABELS net threads)

kit_test(constant_rate_loopback_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/constant_rate_loopback_test.cpp
  LIBS video_net_rate video_frame rate_test_util TIMEOUT 120 LABELS net threads)

# Through the registered library, as the programs use it.
kit_test(constant_rate_hosted_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/constant_rate_hosted_test.cpp
  LIBS vhost video_api TIMEOUT 60 LABELS net)
add_dependencies(constant_rate_hosted_test video)
target_compile_definitions(constant_rate_hosted_test PRIVATE VIDEO_LIBRARY="$<TARGET_FILE:video>")

# Peers that misbehave: stuck receivers, full accept queues, hosts nobody asked.
kit_test(hostile_peer_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostile_peer_test.cpp
  LIBS video_net_rate video_frame rate_test_util Qt6::Widgets TIMEOUT 90 LABELS net threads)

kit_test(host_name_cache_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_name_cache_test.cpp
  LIBS video_net_rate video_frame TIMEOUT 60 LABELS net threads)
