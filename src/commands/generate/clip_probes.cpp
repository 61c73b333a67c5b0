#include "commands/generate/clip_probes.hpp"

#include "ffmpeg/media_tools.hpp"

namespace morvale {

ClipProbes::ClipProbes(std::filesystem::path ffprobe_path)
    : ffprobe_path_(std::move(ffprobe_path)) {}

Result<ClipInfo> ClipProbes::get(const std::string& path) {
  std::promise<Result<ClipInfo>> mine;
  std::shared_future<Result<ClipInfo>> answer;
  {
    std::lock_guard lock(mutex_);
    auto [it, first] = probes_.try_emplace(path);
    if (first) it->second = mine.get_future().share();
    else answer = it->second;
  }
  if (answer.valid()) return answer.get();
  // The first asker probes outside the lock, so probes of different clips run side by side.
  try {
    Result<ClipInfo> info = probe_clip_info(ffprobe_path_, path);
    mine.set_value(info);
    return info;
  } catch (...) {
    mine.set_exception(std::current_exception());
    throw;
  }
}

}  // namespace morvale
