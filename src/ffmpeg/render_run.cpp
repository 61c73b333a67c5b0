#include "ffmpeg/render_run.hpp"

#include <cctype>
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

// A line of the build banner ffmpeg writes before anything else: its version, then, indented,
// its compiler, its configuration and one line per library ("  libavutil      57. 28.100 / ...").
bool is_banner_line(std::string_view line) {
  if (line.starts_with("ffmpeg version ")) return true;
  if (!line.starts_with("  ")) return false;
  line.remove_prefix(2);
  if (line.starts_with("built with ") || line.starts_with("built on ") ||
      line.starts_with("configuration:"))
    return true;
  if (!line.starts_with("lib")) return false;
  std::size_t at = 3;
  while (at < line.size() && std::isalpha(static_cast<unsigned char>(line[at]))) ++at;
  std::size_t digits = line.find_first_not_of(' ', at);
  return at > 3 && digits > at && digits != std::string_view::npos &&
         std::isdigit(static_cast<unsigned char>(line[digits])) &&
         line.find(" / ") != std::string_view::npos;
}

// The error output without its leading banner: with it, the ten lines kept would be the
// configuration and the library versions, and the cause (a missing clip) would not be seen.
std::string without_banner(const std::string& stderr_text) {
  std::vector<std::string> lines = split_lines(stderr_text);
  std::size_t first = 0;
  while (first < lines.size() && is_banner_line(lines[first])) ++first;
  std::string out;
  for (std::size_t i = first; i < lines.size(); ++i) out += lines[i] + "\n";
  return out;
}

// A full disk shows in the tail only as encoder statistics, so the text says it first.
std::string failure_text(const platform::ExitStatus& status, const std::string& stderr_text) {
  std::string cause = reports_full_disk(stderr_text) ? " the disk is full" : "";
  return "ffmpeg failed (exit " + exit_code_text(status) + "):" + cause + "\n" +
         last_lines(without_banner(stderr_text), kErrorTailLines);
}

// ffmpeg's error output as the failure text reads it: the bytes when they are valid UTF-8, else
// no text at all.
std::string error_output_text(const std::string& bytes) {
  return utf8::is_valid(bytes) ? bytes : std::string();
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
  return RenderInputs{std::move(inputs), std::move(audio)};
}

Status run_render(const fs::path& ffmpeg_path, const RenderInputs& inputs,
                  const RenderTarget& target, std::uint32_t width, std::uint32_t height,
                  ScaleMode scale_mode, const std::atomic<bool>* cancel_flag,
                  const std::optional<fs::path>& current_dir) {
  platform::SpawnOptions options;
  options.argv =
      build_render_args(inputs.segments, target.argument, width, height, scale_mode, inputs.audio);
  if (target.muxer) options.argv.insert(options.argv.end() - 1, {"-f", *target.muxer});
  options.argv.insert(options.argv.begin(), ffmpeg_path.string());
  options.cwd = current_dir;
  options.err = platform::Stdio::pipe;
  options.inherit = target.fds;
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
  // A read failure ends the reading only: what was read until then counts.
  std::string text = error_output_text(run->err);
  // ffmpeg may end with 0 after failing to write its last bytes to a full disk.
  if (run->status.success() && !reports_full_disk(text)) return success();
  target.remove();
  return fail(failure_text(run->status, text));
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
