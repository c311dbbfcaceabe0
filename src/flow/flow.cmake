# The game executable: start-up, main loop, message screens, game over.
add_executable(beadsnake
  ${CMAKE_CURRENT_LIST_DIR}/main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game.cpp
  ${CMAKE_CURRENT_LIST_DIR}/game_files.cpp)
target_link_libraries(beadsnake PRIVATE presentation platform tick_timer high_score world)
target_compile_definitions(beadsnake PRIVATE BEADSNAKE_VERSION="${PROJECT_VERSION}")
set_target_properties(beadsnake PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${BEADSNAKE_OUT_DIR})
if(TARGET game_data)
  add_dependencies(beadsnake game_data)
endif()
