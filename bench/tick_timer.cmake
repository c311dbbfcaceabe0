# Measures the tick timer's long-run rate and per-tick lateness; a plain program, run by hand.
add_executable(tick_drift ${CMAKE_CURRENT_LIST_DIR}/tick_drift.cpp)
target_link_libraries(tick_drift PRIVATE tick_timer)
