add_executable(tick_timer_test ${CMAKE_CURRENT_LIST_DIR}/tick_timer_test.cpp)
target_link_libraries(tick_timer_test PRIVATE tick_timer GTest::gtest_main)
# The tests wait on real ticks; a timer that never ticks or never stops must fail, not stall.
gtest_discover_tests(tick_timer_test PROPERTIES TIMEOUT 60)
