#pragma once
// The clip probes of one generation run: each distinct clip is probed once, by the first job
// that needs it, and every later job of the run reads the same answer (the clips do not change
// while the run lasts). Jobs that need a clip whose probe is under way wait for that probe
// instead of starting their own. Safe from any thread.

#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <unordered_map>

#include "model/records.hpp"
#include "model/result.hpp"

namespace morvale {

class ClipProbes {
 public:
  explicit ClipProbes(std::filesystem::path ffprobe_path);
  ClipProbes(const ClipProbes&) = delete;
  ClipProbes& operator=(const ClipProbes&) = delete;

  // probe_clip_info of the path, run at most once per path.
  Result<ClipInfo> get(const std::string& path);

 private:
  std::filesystem::path ffprobe_path_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_future<Result<ClipInfo>>> probes_;
};

}  // namespace morvale
