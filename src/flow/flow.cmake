# The latch rules alone, so that their tests need no display.
add_library(key_latch STATIC ${CMAKE_CURRENT_LIST_DIR}/key_latch.cpp)
target_include_directories(key_latch PUBLIC ${PROJECT_SOURCE_DIR}/src)

# The command line and where the game's files are, apart so that their tests need no display.
add_library(game_files STATIC
  ${CMAKE_CURRENT_LIST_DIR}/options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game_files.cpp)
target_include_directories(game_files PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(game_files PUBLIC regular_file)

# The game executable: start-up, main loop, message screens, game over.
add_executable(beadsnake
  ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game.cpp)
target_link_libraries(beadsnake PRIVATE game_files key_latch presentation platform tick_timer high_score world)
target_compile_definitions(beadsnake PRIVATE BEADSNAKE_VERSION="${PROJECT_VERSION}")
set_target_properties(beadsnake PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BEADSNAKE_OUT_DIR})
if(TARGET game_data)
  add_dependencies(beadsnake game_data)
endif()
