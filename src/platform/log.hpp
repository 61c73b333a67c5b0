#pragma once
// Named loggers, one per target (for example "app_lib::ffmpeg::overlay"). A logger starts with no
// sink, so records go nowhere until the host (or a test) attaches one. The program attaches a
// standard-error sink when MORVALE_LOG names a level ("trace", "debug", "info", "warn", "error").
// Safe from any thread.

#include <spdlog/logger.h>

#include <memory>
#include <string>
#include <string_view>

namespace morvale::log {

// The logger of the target, created on first use with the current sinks (none by default) and
// level info.
std::shared_ptr<spdlog::logger> logger(const std::string& target);

// Reads MORVALE_LOG and, when it names a level, sends records of that level and above of every
// logger, present and future, to standard error.
void init_from_env();

// The quoted, escaped form of a text: a double quote, the text with double quotes, backslashes
// and control characters escaped by a backslash (others than \n, \r, \t and \0 as \u{hex}), and a
// double quote. For log lines; a JSON text takes json::string_literal.
std::string quoted_escaped(std::string_view text);

}  // namespace morvale::log
