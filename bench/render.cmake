# bench_render [clip seconds]: a 3 x 3 project rendered by the generation run against the same
# ffmpeg command lines run by xargs -P4; prints both wall times and their ratio.
add_executable(bench_render "${CMAKE_CURRENT_SOURCE_DIR}/render_run.cpp")
target_link_libraries(bench_render PRIVATE morvale_core)
target_compile_definitions(bench_render PRIVATE MORVALE_OUTPUT_DIR="${MORVALE_OUTPUT_DIR}")
