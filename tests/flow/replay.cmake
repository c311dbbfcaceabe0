# Replays: the format, the reader's refusals and stored games replayed. Links only the replay
# library and the world, like the headless check it tests.
add_executable(replay_test ${CMAKE_CURRENT_LIST_DIR}/replay_test.cpp)
target_link_libraries(replay_test PRIVATE replay world GTest::gtest_main)
target_include_directories(replay_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/replays)
target_compile_definitions(replay_test PRIVATE
  REPLAY_DIR="${PROJECT_SOURCE_DIR}/tests/replays"
  BEADSNAKE_VERSION="${PROJECT_VERSION}")
gtest_discover_tests(replay_test PROPERTIES TIMEOUT 120)

# Makes the games kept under tests/replays (run by hand; see the program's opening comment).
add_executable(make_replays ${PROJECT_SOURCE_DIR}/tests/replays/make_replays.cpp)
target_link_libraries(make_replays PRIVATE replay world)
