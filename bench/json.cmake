# bench_json [megabytes]: the JSON text reader and compact writer on a project-like document,
# against nlohmann-json parsing and dumping the same bytes in the same run.
find_package(nlohmann_json 3 QUIET)
add_executable(bench_json "${CMAKE_CURRENT_SOURCE_DIR}/json_bench.cpp")
target_link_libraries(bench_json PRIVATE morvale_core)
if(nlohmann_json_FOUND)
  target_link_libraries(bench_json PRIVATE nlohmann_json::nlohmann_json)
  target_compile_definitions(bench_json PRIVATE MORVALE_BENCH_NLOHMANN=1)
endif()
