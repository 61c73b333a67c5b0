#include "ffmpeg/stream_starts.hpp"

#include <cmath>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "ffmpeg/media_tools.hpp"
#include "platform/process.hpp"
#include "platform/thread.hpp"

namespace morvale {

namespace {

constexpr double kSampleRate = 44100;
constexpr std::string_view kPictureTag = "Parsed_showinfo_0 ";
constexpr std::string_view kSoundTag = "Parsed_ashowinfo_1 ";

std::optional<double> time_after(std::string_view line) {
  constexpr std::string_view key = "pts_time:";
  auto at = line.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + key.size());
  auto value = parse_number(rest.substr(0, rest.find(' ')));
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// A run renders each clip with the same trim in many combinations: its delay is learnt once.
// The file's size and time of change are part of the key, so a clip replaced on disk is read
// again.
std::mutex delays_lock;
std::map<std::string, std::int64_t> delays;
constexpr std::size_t max_delays = 4096;

std::optional<std::string> delay_key(const std::filesystem::path& ffmpeg_path,
                                     const ConcatSegment& segment) {
  std::error_code error;
  auto size = std::filesystem::file_size(segment.path, error);
  if (error) return std::nullopt;
  auto changed = std::filesystem::last_write_time(segment.path, error);
  if (error) return std::nullopt;
  std::string key = ffmpeg_path.string();
  for (const auto& arg : segment_input_args(segment)) key += '\0' + arg;
  key += '\0' + std::to_string(size) + '\0' + std::to_string(changed.time_since_epoch().count());
  return key;
}

std::optional<std::int64_t> known_delay(const std::optional<std::string>& key) {
  if (!key) return std::nullopt;
  std::lock_guard lock(delays_lock);
  auto found = delays.find(*key);
  if (found == delays.end()) return std::nullopt;
  return found->second;
}

void remember_delay(const std::optional<std::string>& key, std::int64_t delay) {
  if (!key) return;
  std::lock_guard lock(delays_lock);
  if (delays.size() >= max_delays) delays.clear();
  delays.emplace(*key, delay);
}

}  // namespace

StreamStarts parse_stream_starts(std::string_view log) {
  StreamStarts starts;
  for (const std::string& line : split_lines(log)) {
    // ffmpeg's progress line may share a line with a filter's report; look from the tag on.
    for (auto [tag, slot] :
         {std::pair{kPictureTag, &starts.picture_secs}, std::pair{kSoundTag, &starts.sound_secs}}) {
      auto at = line.find(tag);
      if (at != std::string::npos && !*slot) *slot = time_after(std::string_view(line).substr(at));
    }
  }
  return starts;
}

std::int64_t sound_delay_samples(const StreamStarts& starts) {
  if (!starts.picture_secs || !starts.sound_secs) return 0;
  double samples = std::round((*starts.sound_secs - *starts.picture_secs) * kSampleRate);
  // A start more than a day away is no real clip's; leave such a file as it is.
  if (!(std::fabs(samples) < 86400 * kSampleRate)) return 0;
  return static_cast<std::int64_t>(samples);
}

StreamStarts probe_stream_starts(const std::filesystem::path& ffmpeg_path,
                                 const ConcatSegment& segment,
                                 std::chrono::milliseconds time_limit) {
  std::vector<std::string> argv{ffmpeg_path.string(), "-hide_banner", "-nostdin", "-nostats"};
  std::vector<std::string> input = segment_input_args(segment);
  argv.insert(argv.end(), input.begin(), input.end());
  argv.insert(argv.end(), {"-filter_complex", "[0:v]showinfo[p];[0:a]ashowinfo[s]", "-map", "[p]",
                           "-map", "[s]", "-frames:v", "1", "-frames:a", "1", "-f", "null", "-"});
  auto run = platform::run_to_completion(argv, std::nullopt, time_limit);
  if (!run || run->timed_out) return {};
  return parse_stream_starts(run->err);
}

std::vector<ConcatSegment> with_sound_delays(const std::filesystem::path& ffmpeg_path,
                                             std::vector<ConcatSegment> segments) {
  const auto delays =
      platform::side_by_side(segments, [&ffmpeg_path](const ConcatSegment& segment) {
        if (!segment.has_audio) return std::int64_t{0};
        auto key = delay_key(ffmpeg_path, segment);
        if (auto known = known_delay(key)) return *known;
        auto delay = sound_delay_samples(probe_stream_starts(ffmpeg_path, segment));
        remember_delay(key, delay);
        return delay;
      });
  for (std::size_t i = 0; i < segments.size(); ++i) segments[i].sound_delay_samples = delays[i];
  return segments;
}

}  // namespace morvale
