#include "ffmpeg/music_loop.hpp"

#include <chrono>

#include "ffmpeg/media_tools.hpp"
#include "ffmpeg/render_run.hpp"
#include "model/json.hpp"
#include "model/numbers.hpp"
#include "model/utf8.hpp"
#include "platform/process.hpp"

namespace morvale {

namespace {

constexpr auto kCancelPoll = std::chrono::milliseconds(100);
constexpr std::size_t kErrorTailLines = 5;
// A track that the probe finds this much longer than the render never reaches its end; the
// margin also covers what the render reads past its planned length.
constexpr double kMarginSecs = 1;

struct MusicFacts {
  std::optional<double> length_secs;  // the probe's, which may be an estimate
  std::optional<double> sound_end;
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
  if (format && format->is_object()) facts.length_secs = number_member(*format, "duration");
  facts.sound_end = stated_sound_end(report);
  return facts;
}

std::vector<std::string> decode_argv(const MusicLoopRequest& request,
                                     std::optional<double> sound_end) {
  std::vector<std::string> argv{request.ffmpeg_path.string(),
                                "-nostdin",
                                "-hide_banner",
                                "-nostats",
                                "-i",
                                media_path_argument(request.music_path),
                                "-map",
                                "0:a:0"};
  if (sound_end) argv.insert(argv.end(), {"-af", "atrim=end=" + numbers::plain(*sound_end)});
  argv.insert(argv.end(),
              {"-t", numbers::fixed(request.render_secs + kMarginSecs, 3), "-ar", "44100", "-ac",
               "2", "-c:a", "pcm_f32le", "-f", "wav", "-y", platform::inherited_fd_path(0)});
  return argv;
}

Status run_decode(const MusicLoopRequest& request, std::optional<double> sound_end, int out_fd) {
  const std::string cause = "Failed to decode the music " + request.music_path + " for looping: ";
  platform::SpawnOptions options;
  options.argv = decode_argv(request, sound_end);
  options.inherit = {out_fd};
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
  if (!file)
    return fail("Failed to decode the music " + request.music_path +
                " for looping: " + file.error());
  if (Status decoded = run_decode(request, facts->sound_end, file->fd()); !decoded)
    return std::move(decoded).take_error();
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
