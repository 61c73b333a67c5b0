/*
 * Keeps one spdlog logger per target in spdlog's registry, each created on demand with the
 * process-wide default sinks and level. init_from_env may add a standard-error sink to those
 * defaults. Both functions take the same mutex, so a logger is either created after the sink was
 * added or receives it in the apply_all pass.
 */
#include "platform/log.hpp"

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace morvale::log {
namespace {

// Sinks and level that every logger gets when it is created; set once by init_from_env.
struct Defaults {
  std::mutex mutex;  // also makes get-then-register atomic
  std::vector<spdlog::sink_ptr> sinks;
  spdlog::level::level_enum level = spdlog::level::info;
};

Defaults& defaults() {
  static Defaults d;
  return d;
}

}  // namespace

std::shared_ptr<spdlog::logger> logger(const std::string& target) {
  Defaults& d = defaults();
  std::lock_guard lock(d.mutex);
  if (auto existing = spdlog::get(target)) return existing;
  // The new logger copies the sinks present now; a later sink reaches it only through
  // init_from_env's apply_all.
  auto created = std::make_shared<spdlog::logger>(target, d.sinks.begin(), d.sinks.end());
  created->set_level(d.level);
  spdlog::register_logger(created);
  return created;
}

void init_from_env() {
  const char* value = std::getenv("MORVALE_LOG");
  if (value == nullptr || *value == '\0') return;
  auto level = spdlog::level::from_str(value);
  // spdlog maps an unrecognised name to off, so a misspelt level attaches nothing, just as off
  // does.
  if (level == spdlog::level::off) return;
  auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  sink->set_pattern("[%H:%M:%S.%e %l %n] %v");
  Defaults& d = defaults();
  std::lock_guard lock(d.mutex);
  d.sinks.push_back(sink);
  d.level = level;
  spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& l) {
    l->sinks().push_back(sink);
    l->set_level(level);
  });
}

std::string quoted_escaped(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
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
