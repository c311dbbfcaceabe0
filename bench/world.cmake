# The cost of one world tick against the snake's length.
add_executable(world_tick_bench ${CMAKE_CURRENT_LIST_DIR}/world_tick_bench.cpp)
target_link_libraries(world_tick_bench PRIVATE world benchmark::benchmark_main)
