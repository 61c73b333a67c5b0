#include "ffmpeg/render_run.hpp"

#include <chrono>
#include <string_view>

#include "ffmpeg/media_tools.hpp"
#include "model/utf8.hpp"
#include "platform/file_io.hpp"

namespace morvale {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kErrorTailLines = 10;
constexpr auto kPollInterval = std::chrono::milliseconds(100);

std::vector<ConcatSegment> with_absolute_paths(std::vector<ConcatSegment> segments) {
  for (auto& s : segments) s.path = absolute_text(s.path);
  return segments;
}

std::optional<AudioSettings> with_absolute_music(std::optional<AudioSettings> audio) {
  if (has_music(audio)) audio->music_path = absolute_text(*audio->music_path);
  return audio;
}

// A clip or music path from a project file may name a FIFO or a device, which ffmpeg would wait
// on (or read without end) instead of rendering: refused before it starts. A missing file is
// left for ffmpeg to report.
Status inputs_are_files(const std::vector<ConcatSegment>& segments,
                        const std::optional<AudioSettings>& audio) {
  std::vector<std::string> paths;
  for (const auto& segment : segments) paths.push_back(segment.path);
  if (has_music(audio)) paths.push_back(*audio->music_path);
  for (const auto& path : paths) {
    if (auto regular = platform::require_regular_file(path); !regular)
      return fail("Failed to spawn ffmpeg: " + regular.error());
  }
  return success();
}

// The paths ffmpeg was given for the render's inputs, as its error lines name them.
std::vector<std::string> input_paths(const RenderInputs& inputs) {
  std::vector<std::string> paths;
  for (const auto& segment : inputs.segments) paths.push_back(segment.path);
  if (has_music(inputs.audio) && !inputs.looped_music) paths.push_back(*inputs.audio->music_path);
  return paths;
}

// A full disk shows in the tail only as encoder statistics, so the text says it first; a
// damaged clip's line would be above the statistics, so it is kept ahead of the tail.
std::string failure_text(const platform::ExitStatus& status, const std::string& stderr_text,
                         const RenderInputs& inputs, const RenderTarget& target) {
  std::string cause = reports_full_disk(stderr_text) ? " " + full_disk_text(target.folder) : "";
  return "ffmpeg failed (exit " + exit_code_text(status) + "):" + cause + "\n" +
         naming_lines_then_last(without_banner(stderr_text), input_paths(inputs), kErrorTailLines);
}

}  // namespace

std::string absolute_text(const std::string& path) {
  std::error_code ec;
  fs::path p(path);
  if (p.is_absolute()) return path;
  fs::path abs = fs::absolute(p, ec);
  return ec ? path : abs.string();
}

Result<RenderInputs> checked_inputs(const std::vector<ConcatSegment>& segments,
                                    const std::optional<AudioSettings>& audio_settings) {
  if (segments.empty()) return fail("No clips to concatenate");
  std::vector<ConcatSegment> inputs = with_absolute_paths(segments);
  std::optional<AudioSettings> audio = with_absolute_music(audio_settings);
  if (auto files = inputs_are_files(inputs, audio); !files) return std::move(files).take_error();
  return RenderInputs{std::move(inputs), std::move(audio), nullptr};
}

Status run_render(const fs::path& ffmpeg_path, const RenderInputs& inputs,
                  const RenderTarget& target, std::uint32_t width, std::uint32_t height,
                  ScaleMode scale_mode, const std::atomic<bool>* cancel_flag,
                  const std::optional<fs::path>& current_dir) {
  platform::SpawnOptions options;
  options.inherit = target.fds;
  std::optional<AudioSettings> audio = inputs.audio;
  if (inputs.looped_music) {
    audio->music_path = platform::inherited_fd_path(options.inherit.size());
    options.inherit.push_back(inputs.looped_music->fd());
  }
  options.argv =
      build_render_args(inputs.segments, target.argument, width, height, scale_mode, audio);
  if (target.muxer) options.argv.insert(options.argv.end() - 1, {"-f", *target.muxer});
  options.argv.insert(options.argv.begin(), ffmpeg_path.string());
  options.cwd = current_dir;
  options.err = platform::Stdio::pipe;
  options.lower_priority = true;
  auto spawned = platform::Process::spawn(options);
  if (!spawned) return fail("Failed to spawn ffmpeg: " + spawned.error());
  platform::Process ffmpeg = std::move(spawned).value();

  // The error output is read to its end while the flag is looked at, so ffmpeg never stalls on
  // a full pipe and a cancel is seen within kPollInterval.
  platform::RunWatch watch;
  if (cancel_flag) watch.stop = [cancel_flag] { return cancel_flag->load(); };
  watch.poll = kPollInterval;
  auto run = platform::drain_until_end(ffmpeg, watch);
  if (!run) {
    target.remove();
    return fail("Error waiting for ffmpeg: " + run.error());
  }
  if (run->stopped) {
    target.remove();
    return fail("Generation cancelled");
  }
  // A read failure ends the reading only: what was read until then counts. A clip's tags may
  // hold Latin-1 bytes, which ffmpeg prints as they are: the rest of the text still tells the
  // cause.
  std::string text = utf8::lossy(run->err);
  // ffmpeg may end with 0 after failing to write its last bytes to a full disk.
  if (run->status.success() && !reports_full_disk(text)) return success();
  target.remove();
  return fail(failure_text(run->status, text, inputs, target));
}

std::string exit_code_text(const platform::ExitStatus& status) {
  if (!status.exited) return std::to_string(128 + status.signal);
  auto code = static_cast<std::uint32_t>(status.code);
  if (code < 0x80000000u) return std::to_string(code);
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (; code; code >>= 4) hex.insert(hex.begin(), digits[code & 0xf]);
  return "0x" + hex;
}

}  // namespace morvale
