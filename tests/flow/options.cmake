# The command line and the game's folders, without a display.
add_executable(game_files_test ${CMAKE_CURRENT_LIST_DIR}/game_files_test.cpp)
target_link_libraries(game_files_test PRIVATE game_files GTest::gtest_main)
gtest_discover_tests(game_files_test)

# Help and version written where nothing can be written must not report success.
foreach(option help version)
  add_test(NAME CommandLine.${option}ToAFullDeviceFails
    COMMAND sh -c "! \"$0\" --${option} > /dev/full" $<TARGET_FILE:beadsnake>)
endforeach()
