# The safe-open helper every file of the game goes through.
add_executable(regular_file_test ${CMAKE_CURRENT_LIST_DIR}/regular_file_test.cpp)
target_link_libraries(regular_file_test PRIVATE regular_file GTest::gtest_main)
# A pipe must fail the test, not stall the run.
gtest_discover_tests(regular_file_test PROPERTIES TIMEOUT 30)
