# End-to-end runs of the client and the proxy: real programs of the build on loopback.
if(TARGET sender AND TARGET client AND TARGET proxy AND TARGET video)
  kit_test(client_e2e_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/client_e2e_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/client_e2e_support.cpp
    LIBS vhost video_api LABELS e2e TIMEOUT 240)
  add_dependencies(client_e2e_test sender client video)
endif()
if(TARGET sender AND TARGET client AND TARGET proxy AND TARGET video)
  kit_test(proxy_e2e_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/proxy_e2e_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/client_e2e_support.cpp
    LIBS vhost video_api LABELS e2e TIMEOUT 240)
  add_dependencies(proxy_e2e_test sender client proxy video)
endif()
