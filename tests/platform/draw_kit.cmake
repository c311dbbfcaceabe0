# Pixel tests of the drawing kit: they need a display (Xvfb in CI).
add_executable(draw_kit_test ${CMAKE_CURRENT_LIST_DIR}/draw_kit_test.cpp)
target_link_libraries(draw_kit_test PRIVATE platform GTest::gtest_main)
gtest_discover_tests(draw_kit_test DISCOVERY_MODE PRE_TEST PROPERTIES LABELS gui ENVIRONMENT "${GUI_TEST_ENV}")
