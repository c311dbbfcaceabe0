# Crash-safe replacement of the game's small files (the record, the replays); plain POSIX.
add_library(safe_file STATIC ${CMAKE_CURRENT_LIST_DIR}/safe_file.cpp)
target_include_directories(safe_file PUBLIC ${PROJECT_SOURCE_DIR}/src)
