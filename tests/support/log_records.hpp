#pragma once
// What one logger writes while a test watches it: one "level|target|text" line a record.
//
//   testing::LogRecords records("app_lib::ffmpeg::overlay");
//   ... the work that logs ...
//   EXPECT_EQ(records.text(), "warning|app_lib::ffmpeg::overlay|Skipping installed font ...\n");

#include <spdlog/logger.h>
#include <spdlog/sinks/ostream_sink.h>

#include <memory>
#include <sstream>
#include <string>

namespace morvale::testing {

// Attaches a sink to the logger of target for the life of the object and takes it off after.
// For one thread: the logger's sinks are changed without a lock, as spdlog allows only while no
// other thread logs through it.
class LogRecords {
 public:
  explicit LogRecords(const std::string& target);
  LogRecords(const LogRecords&) = delete;
  LogRecords& operator=(const LogRecords&) = delete;
  ~LogRecords();

  // Every record so far.
  std::string text() const { return stream_.str(); }

 private:
  std::ostringstream stream_;
  std::shared_ptr<spdlog::logger> logger_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace morvale::testing
