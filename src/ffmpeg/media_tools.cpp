/*
 * Runs ffprobe and ffmpeg as child processes and turns their output into results. probe_clip and
 * probe_audio_info parse ffprobe's JSON report, via report_streams, into ClipInfo or AudioInfo.
 * embed_thumbnail has ffmpeg copy a video with a poster image added. parse_number accepts only a
 * plain decimal form or inf/nan, and media_path_argument keeps paths from reading as options or
 * protocols. The line helpers cut ffmpeg's error output down to a banner-free tail, with lines
 * naming a given file kept ahead of it.
 */
#include "ffmpeg/media_tools.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <system_error>

#include "model/utf8.hpp"
#include "platform/file_io.hpp"
#include "platform/process.hpp"

namespace morvale {
namespace fs = std::filesystem;

namespace {

constexpr auto kCancelPoll = std::chrono::milliseconds(100);

// --- the number rule ---

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// Expects b already in lower case; only a is folded, so "INF" matches "inf".
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return true;
}

// Checks the decimal form; on success `magnitude` is the decimal exponent of the leading
// significant digit (roughly log10 of the value), used when the value is out of range.
bool decimal_form(std::string_view t, long& magnitude) {
  size_t i = 0;
  size_t int_start = i;
  while (i < t.size() && is_digit(t[i])) ++i;
  size_t int_digits = i - int_start;
  size_t frac_start = i, frac_digits = 0;
  if (i < t.size() && t[i] == '.') {
    frac_start = ++i;
    while (i < t.size() && is_digit(t[i])) ++i;
    frac_digits = i - frac_start;
  }
  // A text with no digits, such as "" or ".", is not a number.
  if (int_digits + frac_digits == 0) return false;
  long exponent = 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    bool negative = i < t.size() && t[i] == '-';
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t exp_start = i;
    while (i < t.size() && is_digit(t[i])) {
      // Clamped so a long run of exponent digits cannot overflow long; any exponent this large
      // already overflows a double.
      exponent = std::min<long>(exponent * 10 + (t[i] - '0'), 1000000);
      ++i;
    }
    if (i == exp_start) return false;
    if (negative) exponent = -exponent;
  }
  // Any trailing character rejects the text: "1.5x", or "0x1A" after its "0". So from_chars never
  // stops short on accepted input.
  if (i != t.size()) return false;
  size_t lead = int_start;
  while (lead < int_start + int_digits && t[lead] == '0') ++lead;
  // Counts integer digits after leading zeros; with none, zeros after the point count negatively:
  // "123" gives 3, "0.0012" gives -2, "0.0012e5" gives 3. Only the sign of the result is used.
  long position = static_cast<long>(int_start + int_digits - lead);
  if (position == 0) {
    size_t k = frac_start;
    while (k < frac_start + frac_digits && t[k] == '0') ++k;
    position = -static_cast<long>(k - frac_start);
  }
  magnitude = position + exponent;
  return true;
}

// --- reading the ffprobe report ---

Result<json::Array> report_streams(const fs::path& ffprobe, const std::string& path,
                                   std::chrono::milliseconds time_limit,
                                   const std::atomic<bool>* cancel_flag, json::Value& report) {
  // A path that is not a regular file is refused before ffprobe is spawned.
  if (auto regular = platform::require_regular_file(path); !regular)
    return fail("Failed to run ffprobe: " + regular.error());
  auto cancelled = [cancel_flag] { return cancel_flag && cancel_flag->load(); };
  platform::SpawnOptions options;
  // Quiet logging and JSON output holding both the format section and every stream.
  options.argv = {ffprobe.string(), "-v",           "quiet",         "-print_format",
                  "json",           "-show_format", "-show_streams", media_path_argument(path)};
  options.lower_priority = true;
  auto stopped =
      platform::run_captured_unless(std::move(options), cancelled, kCancelPoll, time_limit);
  // The run yields a spawn error, nothing when cancelled, or the finished run with its timeout
  // flag, status and captured output.
  if (!stopped) return fail("Failed to run ffprobe: " + stopped.error());
  if (!*stopped) return fail("Generation cancelled");
  auto& run = *stopped;
  if (run->timed_out) return fail("ffprobe failed: " + platform::time_limit_text(time_limit));
  if (!run->status.success()) return fail("ffprobe failed: " + utf8::lossy(run->err));
  auto parsed = json::parse(utf8::lossy(run->out));
  if (!parsed) return fail("Failed to parse ffprobe output: " + parsed.error());
  // The whole report goes back through the out parameter so callers can read its format duration
  // as well as the streams.
  report = std::move(parsed).value();
  const json::Value* streams = report.find("streams");
  if (!streams || !streams->is_array()) return fail("No streams in ffprobe output");
  return streams->as_array();
}

const json::Value* member_of_kind(const json::Value& object, std::string_view key,
                                  json::Value::Kind kind) {
  const json::Value* v = object.find(key);
  return v && v->kind() == kind ? v : nullptr;
}

const std::string* string_member(const json::Value& object, std::string_view key) {
  const json::Value* v = member_of_kind(object, key, json::Value::Kind::string);
  return v ? &v->as_string() : nullptr;
}

// An integer >= 0, kept as an unsigned 32-bit value; a fraction, an exponent or a sign make it
// absent (the reader keeps 1920.0 as a floating value).
std::optional<std::uint32_t> count_member(const json::Value& object, std::string_view key) {
  const json::Value* v = member_of_kind(object, key, json::Value::Kind::unsigned_integer);
  if (!v) return std::nullopt;
  return static_cast<std::uint32_t>(v->as_unsigned());
}

// An mp3's (or an audio-only mp4's) cover art is a one-frame video stream marked as attached
// picture: a poster, not the clip's picture.
bool is_attached_picture(const json::Value& stream) {
  const json::Value* disposition = member_of_kind(stream, "disposition", json::Value::Kind::object);
  if (!disposition) return false;
  const json::Value* flag =
      member_of_kind(*disposition, "attached_pic", json::Value::Kind::unsigned_integer);
  return flag && flag->as_unsigned() != 0;
}

// The first stream of the type; for "video", the first that is not an attached picture.
const json::Value* first_stream_of_type(const json::Array& streams, std::string_view type) {
  for (const auto& s : streams) {
    const std::string* t = string_member(s, "codec_type");
    // Skipping attached pictures makes an mp3 with cover art report no video stream rather than a
    // one-frame clip.
    if (t && *t == type && !(type == "video" && is_attached_picture(s))) return &s;
  }
  return nullptr;
}

std::optional<double> string_number(const json::Value& object, std::string_view key) {
  const std::string* text = string_member(object, key);
  // A missing or non-string member, or text parse_number refuses, gives none.
  return text ? parse_number(*text) : std::nullopt;
}

std::optional<double> format_duration(const json::Value& report) {
  const json::Value* format = member_of_kind(report, "format", json::Value::Kind::object);
  return format ? string_number(*format, "duration") : std::nullopt;
}

std::string codec_of(const json::Value& stream) {
  const std::string* codec = string_member(stream, "codec_name");
  return codec ? *codec : "unknown";
}

// Decimal digits, optionally after one "+", that fit 32 bits; anything else is 0.
std::uint32_t sample_rate_of(const json::Value& stream) {
  const std::string* text = string_member(stream, "sample_rate");
  if (!text) return 0;
  std::string_view digits = *text;
  // from_chars rejects a leading "+", so one is stripped here; "+48000" gives 48000, while "-1",
  // "48k" or anything above 4294967295 give 0.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return 0;
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return ec == std::errc() && end == digits.data() + digits.size() ? value : 0;
}

}  // namespace

// --- helpers ---

std::string media_path_argument(std::string_view path) {
  // Example: "-x.mp4" becomes "./-x.mp4" so it is not read as an option.
  bool option_like = !path.empty() && path.front() == '-';
  size_t colon = path.find(':');
  // A colon before the first slash, or anywhere when there is no slash, looks like a protocol
  // prefix: "a:b/c.mp4" and "clip:1.mp4" get "./", while "dir/a:b.mp4" stays as is.
  bool protocol_like = colon != std::string_view::npos && colon < path.find('/');
  if (option_like || protocol_like) return "./" + std::string(path);
  return std::string(path);
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (!text.empty()) {
    size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    // Only a CR directly before the LF is removed, so "a\r\nb" gives "a" and "b" while a lone CR
    // stays in its line.
    if (lf != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    // A final line without LF is kept; text ending in LF yields no empty last line, and empty text
    // yields no lines.
    if (lf == std::string_view::npos) break;
    text.remove_prefix(lf + 1);
  }
  return lines;
}

std::string last_lines(std::string_view text, std::size_t count) {
  std::vector<std::string> lines = split_lines(text);
  // With no more lines than count the whole text is returned; count 0 gives an empty string.
  size_t first = lines.size() > count ? lines.size() - count : 0;
  std::string out;
  for (size_t i = first; i < lines.size(); ++i) {
    if (i > first) out += '\n';
    out += lines[i];
  }
  return out;
}

bool names_one_of(std::string_view line, const std::vector<std::string>& paths) {
  return std::any_of(paths.begin(), paths.end(), [line](const std::string& path) {
    // The path must be followed by ": " and at least one more character: "./p.png: Invalid data"
    // matches, "./p.png: " and "./p.pngx: ..." do not; an empty path never matches.
    return !path.empty() && line.size() > path.size() + 2 && line.starts_with(path) &&
           line.substr(path.size(), 2) == ": ";
  });
}

std::string naming_lines_then_last(std::string_view text, const std::vector<std::string>& paths,
                                   std::size_t count) {
  std::vector<std::string> lines = split_lines(text);
  const auto tail =
      lines.begin() + static_cast<long>(lines.size() > count ? lines.size() - count : 0);
  std::vector<std::string> kept;
  for (auto line = lines.begin(); line != tail; ++line) {
    if (names_one_of(*line, paths) && std::find(kept.begin(), kept.end(), *line) == kept.end() &&
        std::find(tail, lines.end(), *line) == lines.end())
      kept.push_back(*line);
  }
  kept.insert(kept.end(), tail, lines.end());
  std::string out;
  for (std::size_t i = 0; i < kept.size(); ++i) out += (i ? "\n" : "") + kept[i];
  return out;
}

namespace {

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
  // After "lib", at moves over letters. The line needs at least one letter, then spaces, then a
  // digit, and " / " somewhere, as in "libavutil      57. 28.100 / 57. 28.100".
  std::size_t at = 3;
  while (at < line.size() && std::isalpha(static_cast<unsigned char>(line[at]))) ++at;
  std::size_t digits = line.find_first_not_of(' ', at);
  return at > 3 && digits > at && digits != std::string_view::npos &&
         std::isdigit(static_cast<unsigned char>(line[digits])) &&
         line.find(" / ") != std::string_view::npos;
}

}  // namespace

std::string without_banner(std::string_view tool_output) {
  // The text after the banner's lines, as it is (its line ends too).
  std::size_t from = 0;
  while (from < tool_output.size()) {
    std::size_t end = tool_output.find('\n', from);
    std::string_view line =
        tool_output.substr(from, end == std::string_view::npos ? end : end - from);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Stripping stops at the first non-banner line, so banner-like lines later in the output stay.
    if (!is_banner_line(line)) break;
    from = end == std::string_view::npos ? tool_output.size() : end + 1;
  }
  return std::string(tool_output.substr(from));
}

std::optional<double> parse_number(std::string_view text) {
  std::string_view t = text;
  // The sign is taken off here and applied at the end, so "-0" yields negative zero while "-nan"
  // yields plain NaN.
  bool negative = !t.empty() && t.front() == '-';
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) t.remove_prefix(1);
  if (equals_ignoring_case(t, "inf") || equals_ignoring_case(t, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity()
                    : std::numeric_limits<double>::infinity();
  }
  if (equals_ignoring_case(t, "nan")) return std::numeric_limits<double>::quiet_NaN();
  long magnitude = 0;
  // Only a plain decimal form reaches from_chars; hex floats and leading spaces are refused.
  if (!decimal_form(t, magnitude)) return std::nullopt;
  double value = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // Example: "1e400" has magnitude 401 and becomes infinity, while "1e-400" has magnitude -399 and
  // becomes 0.
  if (ec == std::errc::result_out_of_range) {
    // Beyond the doubles: the nearest is infinity above them and zero below them.
    value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != t.data() + t.size()) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

// --- probes ---

double parse_frame_rate(std::string_view text) {
  size_t slash = text.find('/');
  // Example: "30000/1001" gives about 29.97 and "25" gives 25; text without a slash that is not a
  // number gives 0.
  if (slash == std::string_view::npos) return parse_number(text).value_or(0.0);
  double numerator = parse_number(text.substr(0, slash)).value_or(0.0);
  std::optional<double> denominator = parse_number(text.substr(slash + 1));
  // An unreadable denominator leaves the numerator as is: "30/x" gives 30, while "x/2" gives 0.
  if (!denominator) return numerator;
  // A zero, negative or NaN denominator gives 0 instead of dividing.
  if (!(*denominator > 0)) return 0.0;
  return numerator / *denominator;
}

std::optional<double> parse_stream_duration(const json::Value& stream) {
  return string_number(stream, "duration");
}

namespace {

Result<ClipInfo> clip_info_of(const json::Value& report, const json::Array& streams,
                              const json::Value& video, const std::string& path);

}  // namespace

ClipProbeOutcome probe_clip(const fs::path& ffprobe_path, const std::string& path,
                            std::chrono::milliseconds time_limit,
                            const std::atomic<bool>* cancel_flag) {
  json::Value report;
  auto streams = report_streams(ffprobe_path, path, time_limit, cancel_flag, report);
  if (!streams) return {std::move(streams).take_error()};
  const json::Value* video = first_stream_of_type(*streams, "video");
  // This is the only failure here returned with the outcome's second field set.
  if (!video) return {fail("No video stream found"), true};
  return {clip_info_of(report, *streams, *video, path)};
}

Result<ClipInfo> probe_clip_info(const fs::path& ffprobe_path, const std::string& path,
                                 std::chrono::milliseconds time_limit,
                                 const std::atomic<bool>* cancel_flag) {
  return probe_clip(ffprobe_path, path, time_limit, cancel_flag).info;
}

namespace {

Result<ClipInfo> clip_info_of(const json::Value& report, const json::Array& streams,
                              const json::Value& video_stream, const std::string& path) {
  const json::Value* video = &video_stream;
  ClipInfo info;
  info.path = path;
  info.has_audio = first_stream_of_type(streams, "audio") != nullptr;
  std::optional<std::uint32_t> width = count_member(*video, "width");
  // Width and height must be non-negative JSON integers; a missing dimension fails the probe,
  // while the other fields fall back to defaults.
  if (!width) return fail("Missing video width");
  std::optional<std::uint32_t> height = count_member(*video, "height");
  if (!height) return fail("Missing video height");
  info.width = *width;
  info.height = *height;
  info.codec = codec_of(*video);
  const std::string* rate = string_member(*video, "avg_frame_rate");
  // A missing avg_frame_rate parses as "0/1", giving fps 0.
  info.fps = parse_frame_rate(rate ? std::string_view(*rate) : "0/1");
  std::optional<double> duration = format_duration(report);
  // The container's duration comes first; the video stream's is the fallback, and with neither the
  // duration is 0.
  if (!duration) duration = parse_stream_duration(*video);
  info.duration_secs = duration.value_or(0.0);
  return info;
}

}  // namespace

Result<AudioInfo> probe_audio_info(const fs::path& ffprobe_path, const std::string& path,
                                   std::chrono::milliseconds time_limit) {
  json::Value report;
  // No cancel flag is passed, so only the time limit ends this probe early.
  auto streams = report_streams(ffprobe_path, path, time_limit, nullptr, report);
  if (!streams) return std::move(streams).take_error();
  const json::Value* audio = first_stream_of_type(*streams, "audio");
  if (!audio) return fail("No audio stream found in file");
  AudioInfo info;
  info.path = path;
  info.codec = codec_of(*audio);
  // A missing or malformed rate or channel count becomes 0 rather than failing the probe.
  info.sample_rate = sample_rate_of(*audio);
  info.channels = count_member(*audio, "channels").value_or(0);
  std::optional<double> duration = format_duration(report);
  if (!duration) duration = string_number(*audio, "duration");
  info.duration_secs = duration.value_or(0.0);
  return info;
}

// --- poster ---

std::string full_disk_text(const std::string& folder) {
  return folder.empty() ? "the disk is full" : "the disk holding " + folder + " is full";
}

bool reports_full_disk(std::string_view tool_output) {
  // ffmpeg ends the line of a failed write with ": " and the C library's text, in the locale
  // both programs share. Only line ends count: a clip's name may hold the same words.
  const std::string local = ": " + std::generic_category().message(ENOSPC);
  const std::string english = ": No space left on device";
  auto ends_with = [](std::string_view line, std::string_view end) {
    return line.size() >= end.size() && line.substr(line.size() - end.size()) == end;
  };
  while (!tool_output.empty()) {
    std::size_t cut = tool_output.find_first_of("\r\n");  // progress lines end in CR alone
    // Example: a progress line "...: No space left on device\r" still matches, because CR ends the
    // line before the comparison.
    std::string_view line = tool_output.substr(0, cut);
    if (ends_with(line, local) || ends_with(line, english)) return true;
    if (cut == std::string_view::npos) break;
    tool_output.remove_prefix(cut + 1);
  }
  return false;
}

namespace {

std::vector<std::string> poster_argv(const fs::path& ffmpeg_path, std::string video,
                                     const std::string& image_path, std::vector<std::string> out) {
  std::vector<std::string> argv{ffmpeg_path.string(), "-i", std::move(video), "-i",
                                media_path_argument(image_path)};
  // Maps every stream of both inputs and copies all but output video stream 1, which is re-encoded
  // as MJPEG and flagged as attached picture.
  argv.insert(argv.end(), {"-map", "0", "-map", "1", "-c", "copy", "-c:v:1", "mjpeg",
                           "-disposition:v:1", "attached_pic"});
  argv.insert(argv.end(), out.begin(), out.end());
  return argv;
}

// Whether ffmpeg's error output puts the failure on the image, its input 1: a line naming it, or
// one about that input's stream ("Error while decoding stream #1:0: ...").
bool names_the_image(std::string_view err, const std::string& image_argument) {
  for (const std::string& line : split_lines(err)) {
    // Input 1 is the image, so "Error while decoding stream #1:0" counts, while "stream #10:" does
    // not.
    if (names_one_of(line, {image_argument}) || line.find("stream #1:") != std::string::npos ||
        line.find("input stream 1:") != std::string::npos)
      return true;
  }
  return false;
}

// Runs the poster step's ffmpeg to its end: success, or the step's failure text. The file it
// wrote is the caller's to remove.
Status run_poster_step(platform::SpawnOptions options, const std::string& image_path,
                       const std::string& folder, const std::atomic<bool>* cancel_flag,
                       std::chrono::milliseconds time_limit) {
  auto cancelled = [cancel_flag] { return cancel_flag && cancel_flag->load(); };
  auto run = platform::run_captured_unless(std::move(options), cancelled, kCancelPoll, time_limit);
  if (!run) return fail("Failed to spawn ffmpeg for thumbnail: " + run.error());
  if (!*run) return fail("Generation cancelled");
  if ((*run)->timed_out)
    return fail("ffmpeg thumbnail embed failed: " + platform::time_limit_text(time_limit));
  // Banner lines are dropped first so the last five lines quoted below belong to the failure.
  const std::string err = without_banner(utf8::lossy((*run)->err));
  // A full disk can end ffmpeg with 0 and a cut-short file.
  if (!(*run)->status.success() || reports_full_disk(err)) {
    // The cause lines come first, each ending in a newline: the full disk, then the unreadable
    // image, each only when detected. The trimmed output follows.
    std::string cause = reports_full_disk(err) ? full_disk_text(folder) + "\n" : "";
    if (names_the_image(err, media_path_argument(image_path)))
      cause += "the poster image " + image_path + " could not be read\n";
    return fail("ffmpeg thumbnail embed failed: " + cause +
                naming_lines_then_last(err, {media_path_argument(image_path)}, 5));
  }
  return success();
}

Status refuse_irregular_image(const std::string& image_path) {
  // Uses the spawn failure prefix, so a non-regular image reads like a failed start of ffmpeg.
  if (auto regular = platform::require_regular_file(image_path); !regular)
    return fail("Failed to spawn ffmpeg for thumbnail: " + regular.error());
  return success();
}

}  // namespace

Status embed_thumbnail(const fs::path& ffmpeg_path, int video_fd, const std::string& image_path,
                       int out_fd, const std::string& folder, const std::atomic<bool>* cancel_flag,
                       std::chrono::milliseconds time_limit) {
  if (auto regular = refuse_irregular_image(image_path); !regular) return regular;
  platform::SpawnOptions options;
  // Input and output are named by inherited-descriptor paths 0 and 1, in the order of the
  // descriptors listed in options.inherit. "-f mp4" sets the muxer explicitly rather than leaving
  // it to the output path, and "-y" overwrites without asking.
  options.argv = poster_argv(ffmpeg_path, platform::inherited_fd_path(0), image_path,
                             {"-f", "mp4", "-y", platform::inherited_fd_path(1)});
  options.inherit = {video_fd, out_fd};
  return run_poster_step(std::move(options), image_path, folder, cancel_flag, time_limit);
}

}  // namespace morvale
