#pragma once
// What one generation run learns about its clips: each clip's probe, and where each trimmed
// clip's sound begins against its picture. Each is learnt once, by the first job that needs it
// or ahead of the jobs (learn_ahead), and every later job of the run reads the same answer;
// jobs that need a fact under way wait for it instead of learning it again. A sound start that
// could not be learnt is not kept: the next job that needs it tries again. A fact about a file
// is kept with the file's size and time of change, so a clip replaced while the run lasts is
// read again. Safe from any thread. What is learnt ahead stops with a cancel, and stop() (the
// run's end) ends it whole: once stop() returns, no child started here runs any more.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ffmpeg/media_tools.hpp"
#include "ffmpeg/pick_clip.hpp"
#include "ffmpeg/render_job.hpp"
#include "model/records.hpp"
#include "model/result.hpp"

namespace morvale {

class ClipProbes {
 public:
  // The probes and sound-start runs stop at the cancel flag (when given); the sound-start runs
  // also at time_limit.
  ClipProbes(std::filesystem::path ffprobe_path, std::filesystem::path ffmpeg_path,
             std::shared_ptr<std::atomic<bool>> cancel_flag = nullptr,
             std::chrono::milliseconds time_limit = kProbeTimeLimit);
  ClipProbes(const ClipProbes&) = delete;
  ClipProbes& operator=(const ClipProbes&) = delete;
  // As stop().
  ~ClipProbes();

  // Stops learning ahead: a child under way is killed (within the tools' 100 ms look at their
  // flag), and this returns once the threads that learn ahead, with their children, have ended.
  void stop();

  // probe_clip_info of the path, run at most once per file.
  Result<ClipInfo> get(const std::string& path);

  // measure_sound_delay of the segment, kept per input options of the segment.
  Result<std::int64_t> sound_delay(const ConcatSegment& segment);

  // Learns the facts of the picks, in their order, on at most `threads` threads of its own,
  // so that a job finds its clips known or under way. Called once, before the jobs begin.
  void learn_ahead(std::vector<PickClip> picks, std::size_t threads);

 private:
  Result<ClipInfo> get(const std::string& path, const std::atomic<bool>* stop);
  Result<std::int64_t> sound_delay(const ConcatSegment& segment, const std::atomic<bool>* stop);
  void learn_picks();
  void relay_cancel();

  std::filesystem::path ffprobe_path_;
  std::filesystem::path ffmpeg_path_;
  std::shared_ptr<std::atomic<bool>> cancel_flag_;
  std::chrono::milliseconds time_limit_;
  // The flag the children learnt ahead watch: set by stop(), and by the relay once the run's
  // cancel flag is set, since a child looks at one flag only.
  std::atomic<bool> stopping_{false};
  std::mutex relay_mutex_;
  std::condition_variable relay_wake_;
  std::thread relay_;

  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_future<Result<ClipInfo>>> probes_;
  std::map<std::string, std::shared_future<Result<std::int64_t>>> delays_;

  std::mutex ahead_mutex_;
  std::vector<PickClip> ahead_;
  std::size_t next_ahead_ = 0;
  std::vector<std::thread> learners_;
};

}  // namespace morvale
