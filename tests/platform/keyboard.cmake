add_executable(keyboard_test ${CMAKE_CURRENT_LIST_DIR}/keyboard_test.cpp)
target_link_libraries(keyboard_test PRIVATE platform GTest::gtest_main)
gtest_discover_tests(keyboard_test)
