# bench_plan <sections> <clips> find|cancel|fail: time and peak memory of the existing-file check
# and of a run cancelled after 1 s or failing at once, on boards of any size.
add_executable(bench_plan "${CMAKE_CURRENT_SOURCE_DIR}/plan_memory.cpp")
target_link_libraries(bench_plan PRIVATE morvale_core)
