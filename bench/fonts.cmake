# bench_fonts [folder ...]: the installed-font scan against fc-scan of the same files.
add_executable(bench_fonts "${CMAKE_CURRENT_SOURCE_DIR}/fonts_scan.cpp")
target_link_libraries(bench_fonts PRIVATE morvale_core)
