# The best-score record file; plain POSIX, no Allegro.
add_library(high_score STATIC ${CMAKE_CURRENT_LIST_DIR}/high_score.cpp)
target_include_directories(high_score PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(high_score PUBLIC regular_file)
