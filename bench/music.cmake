# bench_music_loop [seam|memory]: looped music measured from the run's output (each pass's start,
# the longest quiet stretch, the level step at seams, fade and sync), and the peak memory of a
# run looping a 10-minute track.
add_executable(bench_music_loop "${CMAKE_CURRENT_SOURCE_DIR}/music_loop.cpp")
target_link_libraries(bench_music_loop PRIVATE morvale_test_support morvale_core)
