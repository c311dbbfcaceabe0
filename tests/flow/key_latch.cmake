add_executable(key_latch_test ${CMAKE_CURRENT_LIST_DIR}/key_latch_test.cpp)
target_link_libraries(key_latch_test PRIVATE key_latch GTest::gtest_main)
gtest_discover_tests(key_latch_test)
