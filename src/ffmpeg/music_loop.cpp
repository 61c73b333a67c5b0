#include "ffmpeg/music_loop.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "ffmpeg/media_tools.hpp"
#include "ffmpeg/render_run.hpp"
#include "model/json.hpp"
#include "model/numbers.hpp"
#include "model/utf8.hpp"
#include "platform/fd.hpp"
#include "platform/process.hpp"

namespace morvale {

namespace {

constexpr auto kCancelPoll = std::chrono::milliseconds(100);
constexpr std::size_t kErrorTailLines = 5;
// A track that the probe finds this much longer than the render never reaches its end; the
// margin also covers what the render reads past its planned length.
constexpr double kMarginSecs = 1;

// Raw AAC (ADTS), and MP3 without the encoder's header of its delay, say nowhere where their
// sound begins or ends, so the decoder gives back the encoder's priming (1024 samples from
// ffmpeg's AAC encoder, 2112 from Apple's, 1105 from an MP3 decoder's delay) and the padding of
// the last frame: near-silence, with the faint echo of the sound beside it, that would be a gap
// of 20 ms or more at every seam. At either end, the samples 40 dB or more under the loudest of
// the sound within reach (kLevelReach samples past them) are the encoder's and are cut when they
// are no more than kMaxEncoderQuiet; a longer quiet is the music's own, and stays.
constexpr std::uint64_t kMaxEncoderQuiet = 2112;
constexpr std::uint64_t kLevelReach = 1024;
constexpr float kEncoderLevel = 0.01f;                    // -40 dB
constexpr float kQuiet = 1e-3f;                           // -60 dBFS: no sound within reach
constexpr std::uint64_t kFrameBytes = 2 * sizeof(float);  // one stereo sample of the decode

struct MusicFacts {
  std::optional<double> length_secs;  // the probe's, which may be an estimate
  std::optional<double> sound_end;
  bool unmarked_ends = false;  // see kMaxEncoderQuiet
};

// The stretch of a decoded track, in stereo samples, that holds its sound.
struct SoundBounds {
  std::uint64_t from = 0, to = 0;
};

std::optional<double> number_member(const json::Value& object, std::string_view key) {
  const json::Value* v = object.find(key);
  if (!v || !v->is_string()) return std::nullopt;
  return parse_number(v->as_string());
}

std::optional<MusicFacts> probe_music(const MusicLoopRequest& request) {
  auto cancelled = [&request] { return request.cancel_flag && request.cancel_flag->load(); };
  auto run = platform::run_to_completion_unless(
      {request.ffprobe_path.string(), "-v", "quiet", "-print_format", "json", "-show_format",
       "-show_streams", "-select_streams", "a:0", media_path_argument(request.music_path)},
      cancelled, kCancelPoll, kProbeTimeLimit);
  if (!run || !*run || (*run)->timed_out || !(*run)->status.success()) return std::nullopt;
  const std::string report = utf8::lossy((*run)->out);
  auto parsed = json::parse(report);
  if (!parsed) return std::nullopt;
  const json::Value* format = parsed->find("format");
  MusicFacts facts;
  if (format && format->is_object()) {
    facts.length_secs = number_member(*format, "duration");
    const json::Value* name = format->find("format_name");
    const std::string container = name && name->is_string() ? name->as_string() : "";
    // ffmpeg skips an MP3's delay, and starts its sound after it, only where a header says it.
    const json::Value* streams = parsed->find("streams");
    const bool starts_at_zero = streams && streams->is_array() && !streams->as_array().empty() &&
                                number_member(streams->as_array()[0], "start_time") == 0.0;
    facts.unmarked_ends = container == "aac" || (container == "mp3" && starts_at_zero);
  }
  facts.sound_end = stated_sound_end(report);
  return facts;
}

// The music decoded at the render's rate and layout into the descriptor inherited first, as
// 32-bit float samples in a WAV file, or bare when `bare` (for a look at its samples).
std::vector<std::string> decode_argv(const MusicLoopRequest& request,
                                     std::optional<double> sound_end, bool bare) {
  std::vector<std::string> argv{request.ffmpeg_path.string(),
                                "-nostdin",
                                "-hide_banner",
                                "-nostats",
                                "-i",
                                media_path_argument(request.music_path),
                                "-map",
                                "0:a:0"};
  if (sound_end) argv.insert(argv.end(), {"-af", "atrim=end=" + numbers::plain(*sound_end)});
  argv.insert(argv.end(), {"-t", numbers::fixed(request.render_secs + kMarginSecs, 3), "-ar",
                           "44100", "-ac", "2", "-c:a", "pcm_f32le", "-f", bare ? "f32le" : "wav",
                           "-y", platform::inherited_fd_path(0)});
  return argv;
}

// The bare decode in the first descriptor inherited, cut to `bounds`, as a WAV file in the second.
std::vector<std::string> cut_argv(const MusicLoopRequest& request, SoundBounds bounds) {
  return {request.ffmpeg_path.string(),
          "-nostdin",
          "-hide_banner",
          "-nostats",
          "-f",
          "f32le",
          "-ar",
          "44100",
          "-ac",
          "2",
          "-i",
          platform::inherited_fd_path(0),
          "-af",
          "atrim=start_sample=" + std::to_string(bounds.from) +
              ":end_sample=" + std::to_string(bounds.to),
          "-c:a",
          "pcm_f32le",
          "-f",
          "wav",
          "-y",
          platform::inherited_fd_path(1)};
}

std::string decode_failure(const MusicLoopRequest& request) {
  return "Failed to decode the music " + request.music_path + " for looping: ";
}

// Runs one ffmpeg of the decode writing into the descriptors `inherit`.
Status run_decode(const MusicLoopRequest& request, std::vector<std::string> argv,
                  std::vector<int> inherit) {
  const std::string cause = decode_failure(request);
  platform::SpawnOptions options;
  options.argv = std::move(argv);
  options.inherit = std::move(inherit);
  auto cancelled = [&request] { return request.cancel_flag && request.cancel_flag->load(); };
  auto run = platform::run_captured_unless(std::move(options), cancelled, kCancelPoll);
  if (!run) return fail(cause + run.error());
  if (!*run) return fail("Generation cancelled");
  const std::string err = utf8::lossy((*run)->err);
  if (reports_full_disk(err)) return fail(cause + "the disk is full");
  if (!(*run)->status.success())
    return fail(cause + "ffmpeg failed (exit " + exit_code_text((*run)->status) + "):\n" +
                last_lines(err, kErrorTailLines));
  return success();
}

// The louder channel of each stereo sample in `bytes` (bare 32-bit floats).
std::vector<float> frame_levels(const std::vector<std::byte>& bytes) {
  std::vector<float> levels(bytes.size() / kFrameBytes);
  for (std::size_t i = 0; i < levels.size(); ++i) {
    float both[2];
    std::memcpy(both, &bytes[i * kFrameBytes], sizeof both);
    levels[i] = std::max(std::fabs(both[0]), std::fabs(both[1]));
  }
  return levels;
}

// How many samples of `levels` (read from the track's end inwards) lie before its sound: the
// samples under kEncoderLevel of the loudest in reach, when no more than kMaxEncoderQuiet. None
// when that end is quiet throughout or its quiet lasts longer.
std::uint64_t encoder_quiet(const std::vector<float>& levels) {
  const float loudest = levels.empty() ? 0 : *std::max_element(levels.begin(), levels.end());
  if (loudest < kQuiet) return 0;
  const float threshold = loudest * kEncoderLevel;
  for (std::uint64_t i = 0; i < levels.size() && i <= kMaxEncoderQuiet; ++i) {
    if (levels[i] >= threshold) return i;
  }
  return 0;
}

// Where the sound of a bare decode of `frames` stereo samples begins and ends, without its
// encoder's quiet start and end; only the reach of each end is read.
SoundBounds encoder_quiet_cut(int pcm_fd, std::uint64_t frames) {
  const std::uint64_t reach = std::min(frames, kMaxEncoderQuiet + kLevelReach);
  std::vector<std::byte> head(reach * kFrameBytes), tail(reach * kFrameBytes);
  if (platform::read_at(pcm_fd, 0, head) != head.size() ||
      platform::read_at(pcm_fd, (frames - reach) * kFrameBytes, tail) != tail.size())
    return {0, frames};
  std::vector<float> tail_levels = frame_levels(tail);
  std::reverse(tail_levels.begin(), tail_levels.end());
  const SoundBounds bounds{encoder_quiet(frame_levels(head)), frames - encoder_quiet(tail_levels)};
  return bounds.from < bounds.to ? bounds : SoundBounds{0, frames};
}

// Music whose ends no header marks, decoded bare first, then its sound alone into `wav`.
Status decode_unmarked(const MusicLoopRequest& request, const platform::ScratchFile& wav) {
  auto pcm = platform::ScratchFile::create(wav.folder(), ".part.f32");
  if (!pcm) return fail(decode_failure(request) + pcm.error());
  if (Status decoded = run_decode(request, decode_argv(request, std::nullopt, true), {pcm->fd()});
      !decoded)
    return decoded;
  auto size = platform::file_size(pcm->fd());
  if (!size) return fail(decode_failure(request) + size.error());
  const SoundBounds bounds = encoder_quiet_cut(pcm->fd(), *size / kFrameBytes);
  return run_decode(request, cut_argv(request, bounds), {pcm->fd(), wav.fd()});
}

}  // namespace

std::optional<double> stated_sound_end(std::string_view ffprobe_json) {
  auto parsed = json::parse(ffprobe_json);
  if (!parsed) return std::nullopt;
  const json::Value* format = parsed->find("format");
  const json::Value* streams = parsed->find("streams");
  if (!format || !format->is_object() || !streams || !streams->is_array()) return std::nullopt;
  const json::Value* name = format->find("format_name");
  if (!name || !name->is_string() || !name->as_string().starts_with("mov,")) return std::nullopt;
  for (const json::Value& stream : streams->as_array()) {
    const json::Value* type = stream.find("codec_type");
    if (!type || !type->is_string() || type->as_string() != "audio") continue;
    auto duration = number_member(stream, "duration");
    if (!duration || !(*duration > 0)) return std::nullopt;
    return number_member(stream, "start_time").value_or(0.0) + *duration;
  }
  return std::nullopt;
}

Result<std::optional<platform::ScratchFile>> decode_music_loop(
    const MusicLoopRequest& request, std::shared_ptr<const platform::OpenFolder> folder) {
  auto facts = probe_music(request);
  if (request.cancel_flag && request.cancel_flag->load()) return fail("Generation cancelled");
  if (!facts) return std::optional<platform::ScratchFile>();
  if (facts->length_secs && *facts->length_secs > request.render_secs + kMarginSecs)
    return std::optional<platform::ScratchFile>();
  auto file = platform::ScratchFile::create(std::move(folder), ".part.wav");
  if (!file) return fail(decode_failure(request) + file.error());
  Status decoded =
      facts->unmarked_ends
          ? decode_unmarked(request, *file)
          : run_decode(request, decode_argv(request, facts->sound_end, false), {file->fd()});
  if (!decoded) return std::move(decoded).take_error();
  return std::optional<platform::ScratchFile>(std::move(file).value());
}

Status prepare_music_loop(RenderInputs& inputs, const MusicLoopRequest& request,
                          std::shared_ptr<const platform::OpenFolder> folder) {
  if (!has_music(inputs.audio) || inputs.audio->music_behavior != MusicBehavior::loop)
    return success();
  MusicLoopRequest for_inputs = request;
  for_inputs.music_path = *inputs.audio->music_path;
  for_inputs.render_secs = planned_length(inputs.segments);
  auto decoded = decode_music_loop(for_inputs, std::move(folder));
  if (!decoded) return std::move(decoded).take_error();
  if (*decoded) inputs.looped_music = std::make_shared<platform::ScratchFile>(std::move(**decoded));
  return success();
}

}  // namespace morvale
