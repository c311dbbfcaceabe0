# Frame cost of the game's drawing code and the floor program it is compared with.
find_package(OpenGL REQUIRED)

add_executable(floor_program ${CMAKE_CURRENT_LIST_DIR}/floor_program.cpp)
target_link_libraries(floor_program PRIVATE platform tick_timer)
target_compile_definitions(floor_program PRIVATE
  BEADSNAKE_BENCH_DATA_DIR="${BEADSNAKE_DATA_DIR}")

add_executable(frame_bench ${CMAKE_CURRENT_LIST_DIR}/frame_bench.cpp)
target_link_libraries(frame_bench PRIVATE presentation platform world OpenGL::GL)
target_compile_definitions(frame_bench PRIVATE
  BEADSNAKE_BENCH_DATA_DIR="${BEADSNAKE_DATA_DIR}")
# The kit's calls into Allegro go through counters of the program's own (see frame_bench.cpp).
target_link_options(frame_bench PRIVATE
  LINKER:--wrap=al_draw_prim LINKER:--wrap=al_set_blender LINKER:--wrap=al_use_shader)

foreach(program IN ITEMS floor_program frame_bench)
  if(TARGET game_data)
    add_dependencies(${program} game_data)
  endif()
endforeach()
