# The picture loader's rules on files written by the test itself: no display needed.
add_executable(png_image_test ${CMAKE_CURRENT_LIST_DIR}/png_image_test.cpp)
target_link_libraries(png_image_test PRIVATE png_image GTest::gtest_main)
# A pipe in a picture's place must fail the test, not stall the run.
gtest_discover_tests(png_image_test PROPERTIES TIMEOUT 60)
