# The logic clock thread; needs only the C++ library, no Allegro.
add_library(tick_timer STATIC ${CMAKE_CURRENT_LIST_DIR}/tick_timer.cpp)
target_include_directories(tick_timer PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tick_timer PUBLIC Threads::Threads)
