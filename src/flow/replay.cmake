# Replays: format, recorder and the headless check. The world and plain POSIX only, no Allegro.
add_library(replay STATIC ${CMAKE_CURRENT_LIST_DIR}/replay.cpp)
target_include_directories(replay PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(replay PUBLIC world PRIVATE safe_file)
target_compile_definitions(replay PRIVATE BEADSNAKE_VERSION="${PROJECT_VERSION}")
