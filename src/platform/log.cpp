#include "platform/log.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include <spdlog/sinks/stdout_sinks.h>

namespace morvale::log {
namespace {

// All loggers share one sink list and one level; a mutex guards creation so two threads asking
// for the same target get the same logger.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::shared_ptr<spdlog::logger>, std::less<>> loggers;
  std::vector<spdlog::sink_ptr> sinks;
  spdlog::level::level_enum level = spdlog::level::off;
};

Registry& registry() {
  static Registry r;
  return r;
}

void apply(Registry& r, spdlog::logger& logger) {
  logger.sinks() = r.sinks;
  logger.set_level(r.level);
}

}  // namespace

std::shared_ptr<spdlog::logger> get(std::string_view target) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.loggers.find(target);
  if (it != r.loggers.end()) return it->second;
  auto logger = std::make_shared<spdlog::logger>(std::string(target));
  apply(r, *logger);
  r.loggers.emplace(std::string(target), logger);
  return logger;
}

void enable(spdlog::level::level_enum level, std::shared_ptr<spdlog::sinks::sink> sink) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.sinks.push_back(std::move(sink));
  r.level = level;
  for (auto& [name, logger] : r.loggers) apply(r, *logger);
}

void disable() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.sinks.clear();
  r.level = spdlog::level::off;
  for (auto& [name, logger] : r.loggers) apply(r, *logger);
}

void init_from_env() {
  const char* value = std::getenv("MORVALE_LOG");
  if (value == nullptr || *value == '\0') return;
  auto level = spdlog::level::from_str(value);
  if (level == spdlog::level::off) return;
  auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  sink->set_pattern("[%H:%M:%S.%e %l %n] %v");
  enable(level, std::move(sink));
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace morvale::log
