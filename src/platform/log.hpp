#pragma once
// Named loggers, one per target (for example "app_lib::ffmpeg::overlay"). A logger starts with no
// sink, so records go nowhere until the host (or a test) attaches one. Safe from any thread.

#include <memory>
#include <string>

#include <spdlog/logger.h>

namespace morvale::log {

// The logger of the target, created on first use with no sink and level info.
std::shared_ptr<spdlog::logger> logger(const std::string& target);

}  // namespace morvale::log
