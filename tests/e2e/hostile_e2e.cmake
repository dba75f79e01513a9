# Hostile datagrams and a lossy relay against real programs on loopback.
if(TARGET sender AND TARGET client AND TARGET proxy AND TARGET video AND TARGET client_core)
  kit_test(hostile_e2e_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/hostile_e2e_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/client_e2e_support.cpp
            ${CMAKE_CURRENT_LIST_DIR}/lossy_relay.cpp
            ${CMAKE_CURRENT_LIST_DIR}/sent_pictures.cpp
    LIBS vhost video_api client_core apps_common LABELS e2e TIMEOUT 240)
  add_dependencies(hostile_e2e_test sender client proxy video)
endif()
