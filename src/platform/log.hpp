#pragma once
// Log records go through named loggers, one per target ("app_lib", "app_lib::commands::generate",
// ...). By default no logger has a sink and the level is off, so records go nowhere. Setting
// MORVALE_LOG to a level name ("trace", "debug", "info", "warn", "error") sends records of that
// level and above to standard error. Thread safety: every function is safe from any thread.

#include <memory>
#include <string>
#include <string_view>

#include <spdlog/spdlog.h>

namespace morvale::log {

// The logger of a target, created on first use with the current sinks and level.
std::shared_ptr<spdlog::logger> get(std::string_view target);

// Reads MORVALE_LOG once and turns the stderr sink on when it names a level.
void init_from_env();

// Adds a sink to every logger, present and future, and sets the level of all of them (used by
// init_from_env and by tests that capture records).
void enable(spdlog::level::level_enum level, std::shared_ptr<spdlog::sinks::sink> sink);

// Removes every sink and turns logging off again.
void disable();

// The quoted, escaped form of a text: a double quote, the text with double quotes, backslashes
// and control characters escaped by a backslash, and a double quote.
std::string quoted(std::string_view text);

}  // namespace morvale::log
