#pragma once
// What one generation run learns about its clips: each clip's probe, and where each trimmed
// clip's sound begins against its picture. Each is learnt once, by the first job that needs it,
// and every later job of the run reads the same answer; jobs that need a fact under way wait for
// it instead of learning it again. A sound start that could not be learnt is not kept: the next
// job that needs it tries again. A fact about a file
// is kept with the file's size and time of change, so a clip replaced while the run lasts is
// read again. Safe from any thread; everything ends with the run's object.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ffmpeg/concat.hpp"
#include "ffmpeg/media_tools.hpp"
#include "model/records.hpp"
#include "model/result.hpp"

namespace morvale {

class ClipProbes {
 public:
  // The sound-start runs stop at the cancel flag (when given) and at time_limit.
  ClipProbes(std::filesystem::path ffprobe_path, std::filesystem::path ffmpeg_path,
             std::shared_ptr<std::atomic<bool>> cancel_flag = nullptr,
             std::chrono::milliseconds time_limit = kProbeTimeLimit);
  ClipProbes(const ClipProbes&) = delete;
  ClipProbes& operator=(const ClipProbes&) = delete;

  // probe_clip_info of the path, run at most once per file.
  Result<ClipInfo> get(const std::string& path);

  // measure_sound_delay of the segment, kept per input options of the segment.
  Result<std::int64_t> sound_delay(const ConcatSegment& segment);

 private:
  std::filesystem::path ffprobe_path_;
  std::filesystem::path ffmpeg_path_;
  std::shared_ptr<std::atomic<bool>> cancel_flag_;
  std::chrono::milliseconds time_limit_;

  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_future<Result<ClipInfo>>> probes_;
  std::map<std::string, std::shared_future<Result<std::int64_t>>> delays_;
};

}  // namespace morvale
