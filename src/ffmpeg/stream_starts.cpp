#include "ffmpeg/stream_starts.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "ffmpeg/media_tools.hpp"
#include "ffmpeg/render_run.hpp"
#include "model/numbers.hpp"
#include "model/utf8.hpp"
#include "platform/process.hpp"
#include "platform/thread.hpp"

namespace morvale {

namespace {

constexpr double kSampleRate = 44100;
constexpr std::string_view kPictureTag = "Parsed_showinfo_";
constexpr std::string_view kSoundTag = "Parsed_ashowinfo_";
constexpr auto kCancelPoll = std::chrono::milliseconds(100);
constexpr std::size_t kErrorTailLines = 10;
// Each run decodes one frame: several at once keep a combination of many clips short without
// starting a decoder per clip.
constexpr std::size_t kRunsAtOnce = 8;

std::optional<double> time_after(std::string_view line) {
  constexpr std::string_view key = "pts_time:";
  auto at = line.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = line.substr(at + key.size());
  auto value = parse_number(rest.substr(0, rest.find(' ')));
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

enum class Stream { picture, sound };

// Whether a failed run's log says that no frame could be decoded from where it began reading:
// the clip is damaged there (ffmpeg ends with 69 when most of what it decoded was broken).
bool unreadable_there(std::string_view log) {
  return log.find("Error while decoding stream") != std::string_view::npos ||
         log.find("Output file is empty") != std::string_view::npos;
}

// The log of one run that decodes the first frame of one stream of the segment's input; the
// other stream is not even read, so it is never held.
Result<std::string> first_frame_log(const std::filesystem::path& ffmpeg_path,
                                    const ConcatSegment& segment, Stream stream,
                                    const std::atomic<bool>* cancel_flag,
                                    std::chrono::milliseconds time_limit) {
  // One decoding thread: the first frame comes sooner, and with half the memory.
  std::vector<std::string> argv{ffmpeg_path.string(), "-hide_banner", "-nostdin",
                                "-nostats",           "-threads",     "1"};
  std::vector<std::string> input = segment_input_args(segment);
  argv.insert(argv.end(), input.begin(), input.end());
  const bool picture = stream == Stream::picture;
  argv.insert(argv.end(),
              {"-filter_complex", picture ? "[0:v]showinfo[f]" : "[0:a]ashowinfo[f]", "-map", "[f]",
               picture ? "-frames:v" : "-frames:a", "1", "-f", "null", "-"});
  auto cancelled = [cancel_flag] { return cancel_flag && cancel_flag->load(); };
  auto run = platform::run_to_completion_unless(argv, cancelled, kCancelPoll, time_limit);
  const std::string cause = "Could not find where the sound of " + segment.path + " begins: ";
  if (!run) return fail(cause + run.error());
  if (!*run) return fail("Generation cancelled");
  const platform::Output& out = **run;
  if (out.timed_out) return fail(cause + "ffmpeg " + platform::time_limit_text(time_limit));
  std::string log = utf8::lossy(out.err);
  if (!out.status.success()) {
    const std::string failed = "ffmpeg failed (exit " + exit_code_text(out.status) + "):\n" +
                               naming_lines_then_last(log, {segment.path}, kErrorTailLines);
    if (!unreadable_there(log)) return fail(cause + failed);
    return fail(cause + "the clip could not be read at " +
                numbers::fixed(segment.trim_start_secs.value_or(0.0), 3) + " s: " + failed);
  }
  return log;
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

Result<StreamStarts> probe_stream_starts(const std::filesystem::path& ffmpeg_path,
                                         const ConcatSegment& segment,
                                         const std::atomic<bool>* cancel_flag,
                                         std::chrono::milliseconds time_limit) {
  const std::vector<Stream> streams{Stream::picture, Stream::sound};
  auto logs = platform::side_by_side(streams, [&](Stream stream) {
    return first_frame_log(ffmpeg_path, segment, stream, cancel_flag, time_limit);
  });
  for (auto& log : logs) {
    if (!log) return std::move(log).take_error();
  }
  return StreamStarts{parse_stream_starts(*logs[0]).picture_secs,
                      parse_stream_starts(*logs[1]).sound_secs};
}

Result<std::int64_t> measure_sound_delay(const std::filesystem::path& ffmpeg_path,
                                         const ConcatSegment& segment,
                                         const std::atomic<bool>* cancel_flag,
                                         std::chrono::milliseconds time_limit) {
  if (!segment.has_audio) return std::int64_t{0};
  auto starts = probe_stream_starts(ffmpeg_path, segment, cancel_flag, time_limit);
  if (!starts) return std::move(starts).take_error();
  return sound_delay_samples(*starts);
}

Result<std::vector<ConcatSegment>> with_sound_delays(const SoundDelayProbe& probe,
                                                     std::vector<ConcatSegment> segments) {
  for (std::size_t from = 0; from < segments.size(); from += kRunsAtOnce) {
    auto end = segments.begin() + static_cast<long>(std::min(segments.size(), from + kRunsAtOnce));
    std::vector<ConcatSegment> some(segments.begin() + static_cast<long>(from), end);
    auto delays = platform::side_by_side(some, [&probe](const ConcatSegment& segment) {
      return segment.has_audio ? probe(segment) : Result<std::int64_t>(std::int64_t{0});
    });
    for (std::size_t i = 0; i < delays.size(); ++i) {
      if (!delays[i]) return std::move(delays[i]).take_error();
      segments[from + i].sound_delay_samples = *delays[i];
    }
  }
  return segments;
}

}  // namespace morvale
