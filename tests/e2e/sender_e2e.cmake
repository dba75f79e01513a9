# The sender as a process on the test pattern, with receivers written in the test.
if(TARGET sender AND TARGET video AND TARGET apps_common)
  kit_test(sender_e2e_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/sender_e2e_test.cpp
    LIBS vhost apps_common LABELS e2e)
  add_dependencies(sender_e2e_test sender video)
endif()
