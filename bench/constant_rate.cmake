# ConstantRate pacing: rate accuracy, tick lateness, highest UDP rate, CPU per second.
# Not a test: run bin/constant_rate_bench by hand (it takes about 20 s).
add_executable(constant_rate_bench ${CMAKE_CURRENT_LIST_DIR}/constant_rate_bench.cpp)
target_link_libraries(constant_rate_bench PRIVATE video_net_rate video_frame Qt6::Core)
