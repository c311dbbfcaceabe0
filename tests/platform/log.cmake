# The log file's creation rules; the log lives in the display-free picture library.
add_executable(log_test ${CMAKE_CURRENT_LIST_DIR}/log_test.cpp)
target_link_libraries(log_test PRIVATE png_image GTest::gtest_main)
# A pipe in the log's place must fail the test, not stall the run.
gtest_discover_tests(log_test PROPERTIES TIMEOUT 30)
