/*
 * Captures a named logger's output into a string stream through an extra sink, added in the
 * constructor and removed in the destructor.
 */
#include "support/log_records.hpp"

#include <algorithm>

#include "platform/log.hpp"

namespace morvale::testing {

LogRecords::LogRecords(const std::string& target)
    : logger_(log::logger(target)),
      sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(stream_)) {
  // Gives each record the "level|target|text" shape that tests compare against.
  sink_->set_pattern("%l|%n|%v");
  logger_->sinks().push_back(sink_);
}

LogRecords::~LogRecords() {
  auto& sinks = logger_->sinks();
  // Removes only this object's sink, leaving any others on the logger in place.
  sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
}

}  // namespace morvale::testing
