# Delivered frames and Lost against datagram loss: real sender and client through a lossy relay.
if(TARGET sender AND TARGET client AND TARGET client_core)
  add_executable(loss_table_bench ${CMAKE_CURRENT_LIST_DIR}/loss_table_bench.cpp
    ${PROJECT_SOURCE_DIR}/tests/e2e/client_e2e_support.cpp
    ${PROJECT_SOURCE_DIR}/tests/e2e/lossy_relay.cpp
    ${PROJECT_SOURCE_DIR}/tests/e2e/sent_pictures.cpp
    ${PROJECT_SOURCE_DIR}/tests/support/temp_system_root.cpp)
  target_include_directories(loss_table_bench PRIVATE ${PROJECT_SOURCE_DIR}/tests
    ${PROJECT_SOURCE_DIR}/tests/e2e)
  target_compile_definitions(loss_table_bench PRIVATE KIT_BUILD_DIR="${CMAKE_BINARY_DIR}")
  target_link_libraries(loss_table_bench PRIVATE vhost video_api client_core apps_common vsysroot Qt6::Widgets)
  add_dependencies(loss_table_bench sender client video)
endif()
