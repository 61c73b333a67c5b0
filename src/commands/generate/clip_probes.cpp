#include "commands/generate/clip_probes.hpp"

#include <system_error>

#include "ffmpeg/stream_starts.hpp"

namespace morvale {

namespace {

// The file's size and time of change after its name: a file replaced at the same path is
// another key. A name that cannot be looked at is its own key.
std::string file_key(const std::string& path) {
  std::error_code error;
  auto size = std::filesystem::file_size(path, error);
  if (error) return path;
  auto changed = std::filesystem::last_write_time(path, error);
  if (error) return path;
  return path + '\0' + std::to_string(size) + '\0' +
         std::to_string(changed.time_since_epoch().count());
}

// The answer under the key: the one kept or under way, else learn() run here (outside the lock,
// so different facts are learnt side by side). A failure is forgotten when `keep_failures` is
// false, so the next asker learns it again.
template <class Value, class Map, class Learn>
Result<Value> once(std::mutex& mutex, Map& answers, const std::string& key, bool keep_failures,
                   const Learn& learn) {
  std::promise<Result<Value>> mine;
  std::shared_future<Result<Value>> answer;
  {
    std::lock_guard lock(mutex);
    auto [it, first] = answers.try_emplace(key);
    if (first)
      it->second = mine.get_future().share();
    else
      answer = it->second;
  }
  if (answer.valid()) return answer.get();
  try {
    Result<Value> value = learn();
    if (!value && !keep_failures) {
      std::lock_guard lock(mutex);
      answers.erase(key);
    }
    mine.set_value(value);
    return value;
  } catch (...) {
    {
      std::lock_guard lock(mutex);
      answers.erase(key);
    }
    mine.set_exception(std::current_exception());
    throw;
  }
}

}  // namespace

ClipProbes::ClipProbes(std::filesystem::path ffprobe_path, std::filesystem::path ffmpeg_path,
                       std::shared_ptr<std::atomic<bool>> cancel_flag,
                       std::chrono::milliseconds time_limit)
    : ffprobe_path_(std::move(ffprobe_path)),
      ffmpeg_path_(std::move(ffmpeg_path)),
      cancel_flag_(std::move(cancel_flag)),
      time_limit_(time_limit) {}

ClipProbes::~ClipProbes() {
  stop();
}

void ClipProbes::stop() {
  {
    std::lock_guard lock(relay_mutex_);
    stopping_ = true;
  }
  relay_wake_.notify_all();
  for (auto& learner : learners_) {
    if (learner.joinable()) learner.join();
  }
  if (relay_.joinable()) relay_.join();
}

Result<ClipInfo> ClipProbes::get(const std::string& path) {
  return get(path, cancel_flag_.get());
}

Result<std::int64_t> ClipProbes::sound_delay(const ConcatSegment& segment) {
  return sound_delay(segment, cancel_flag_.get());
}

Result<ClipInfo> ClipProbes::get(const std::string& path, const std::atomic<bool>* stop) {
  auto learn = [&] { return probe_clip_info(ffprobe_path_, path, kProbeTimeLimit, stop); };
  return once<ClipInfo>(mutex_, probes_, file_key(path), true, learn);
}

Result<std::int64_t> ClipProbes::sound_delay(const ConcatSegment& segment,
                                             const std::atomic<bool>* stop) {
  auto learn = [&] { return measure_sound_delay(ffmpeg_path_, segment, stop, time_limit_); };
  if (!segment.has_audio) return learn();
  std::string key = file_key(segment.path);
  for (const auto& arg : segment_input_args(segment)) key += '\0' + arg;
  return once<std::int64_t>(mutex_, delays_, key, false, learn);
}

void ClipProbes::learn_ahead(std::vector<PickClip> picks, std::size_t threads) {
  {
    std::lock_guard lock(ahead_mutex_);
    ahead_ = std::move(picks);
    next_ahead_ = 0;
  }
  if (cancel_flag_) {
    try {
      relay_ = std::thread([this] { relay_cancel(); });
    } catch (const std::system_error&) {
      return;  // without the relay a cancel would not reach the learners' children
    }
  }
  for (std::size_t i = 0; i < threads; ++i) {
    try {
      learners_.emplace_back([this] { learn_picks(); });
    } catch (const std::system_error&) {
      break;  // the jobs learn what is left themselves
    }
  }
}

void ClipProbes::relay_cancel() {
  std::unique_lock lock(relay_mutex_);
  while (!stopping_) {
    if (cancel_flag_->load()) {
      stopping_ = true;
      return;
    }
    relay_wake_.wait_for(lock, std::chrono::milliseconds(50));
  }
}

void ClipProbes::learn_picks() {
  auto probe = [this](const std::string& path) { return get(path, &stopping_); };
  for (;;) {
    if (stopping_) return;
    PickClip pick;
    {
      std::lock_guard lock(ahead_mutex_);
      if (next_ahead_ >= ahead_.size()) return;
      pick = ahead_[next_ahead_++];
    }
    try {
      (void)sound_delay(probe_segment(probe, pick), &stopping_);
    } catch (...) {
      return;  // out of memory, say: the jobs learn it themselves
    }
  }
}

}  // namespace morvale
