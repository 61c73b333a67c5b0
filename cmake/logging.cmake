# Logging: spdlog with its own fmt (Debian's libspdlog-dev builds against the packaged libfmt).
find_package(spdlog REQUIRED)
target_link_libraries(morvale_core PUBLIC spdlog::spdlog)
