# Safe opening of the game's files; plain POSIX, used by the record, the log and every loader.
add_library(regular_file STATIC ${CMAKE_CURRENT_LIST_DIR}/regular_file.cpp)
target_include_directories(regular_file PUBLIC ${PROJECT_SOURCE_DIR}/src)
