# The latch rules alone, so that their tests need no display.
add_library(key_latch STATIC ${CMAKE_CURRENT_LIST_DIR}/key_latch.cpp)
target_include_directories(key_latch PUBLIC ${PROJECT_SOURCE_DIR}/src)

# The game executable: start-up, main loop, message screens, game over.
add_executable(beadsnake
  ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game_files.cpp)
target_link_libraries(beadsnake PRIVATE key_latch presentation platform tick_timer high_score replay world)
target_compile_definitions(beadsnake PRIVATE BEADSNAKE_VERSION="${PROJECT_VERSION}")
set_target_properties(beadsnake PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BEADSNAKE_OUT_DIR})
if(TARGET game_data)
  add_dependencies(beadsnake game_data)
endif()
