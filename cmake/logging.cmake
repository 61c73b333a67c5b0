# Logging through spdlog: named loggers per target, no sink unless MORVALE_LOG asks for one.
find_package(spdlog REQUIRED)
target_link_libraries(morvale_core PUBLIC spdlog::spdlog)
