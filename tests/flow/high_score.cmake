add_executable(high_score_test ${CMAKE_CURRENT_LIST_DIR}/high_score_test.cpp)
target_link_libraries(high_score_test PRIVATE high_score GTest::gtest_main)
# A hang (a pipe in the record's place) must fail, not stall the run.
gtest_discover_tests(high_score_test PROPERTIES TIMEOUT 60)
