#include "commands/media.hpp"

#include <system_error>

#include "ffmpeg/media_tools.hpp"
#include "platform/file_io.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"

namespace morvale {
namespace fs = std::filesystem;

namespace {

// The suffix of the development copies under "<source folder>/binaries": the target this
// program was built for.
#if defined(__x86_64__)
constexpr std::string_view kTargetTriple = "x86_64-unknown-linux-gnu";
#elif defined(__aarch64__)
constexpr std::string_view kTargetTriple = "aarch64-unknown-linux-gnu";
#elif defined(__i386__)
constexpr std::string_view kTargetTriple = "i686-unknown-linux-gnu";
#else
#error "unknown target: add its triple for the development binaries"
#endif

bool file_exists(const fs::path& p) {
  std::error_code ec;
  (void)fs::status(p, ec);
  return !ec;
}

std::optional<fs::path> executable_dir() {
  std::error_code ec;
  fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

// --- the version line ---

// Decodes one code point of valid UTF-8 at s[i] and advances i.
char32_t next_code_point(std::string_view s, size_t& i) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  if (i + len > s.size()) len = 1;
  char32_t cp = len == 1 ? c : len == 2 ? c & 0x1F : len == 3 ? c & 0x0F : c & 0x07;
  for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (b(i + k) & 0x3F);
  i += len;
  return cp;
}

// Unicode White_Space.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

std::string version_token(std::string_view line) {
  constexpr std::string_view prefix = "ffmpeg version ";
  if (line.substr(0, prefix.size()) != prefix) return "unknown";
  std::string_view rest = line.substr(prefix.size());
  size_t start = 0;
  while (start < rest.size()) {
    size_t next = start;
    if (!is_white_space(next_code_point(rest, next))) break;
    start = next;
  }
  size_t end = start;
  while (end < rest.size()) {
    size_t next = end;
    if (is_white_space(next_code_point(rest, next))) break;
    end = next;
  }
  if (end == start) return "unknown";
  return std::string(rest.substr(start, end - start));
}

}  // namespace

// --- tool location ---

fs::path resolve_binary_path(std::string_view name) {
  std::optional<fs::path> exe_dir = executable_dir();
  if (exe_dir && file_exists(*exe_dir / name)) return *exe_dir / name;
  fs::path dev = fs::path(MORVALE_SOURCE_DIR) / "binaries" /
                 (std::string(name) + "-" + std::string(kTargetTriple));
  if (file_exists(dev)) return dev;
  // The tools are a system package here: a bare name is found through PATH when started.
  return fs::path(name);
}

// --- commands ---

Result<ClipInfo> get_clip_info(const AppState& state, const std::string& path) {
  return probe_clip_info(state.ffprobe_path, path);
}

// --- thumbnail ---

Result<std::string> generate_thumbnail(const AppState& state, const std::string& video_path,
                                       const std::string& output_path,
                                       std::chrono::milliseconds time_limit) {
  if (auto regular = platform::require_regular_file(video_path); !regular)
    return fail("Failed to spawn ffmpeg for thumbnail: " + regular.error());
  if (auto clean = platform::refuse_nul(output_path); !clean)
    return fail("Failed to create thumbnail directory: " + clean.error());
  fs::path folder = fs::path(output_path).parent_path();
  if (!folder.empty()) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return fail("Failed to create thumbnail directory: " + platform::os_error_text(ec));
  }
  auto run = platform::run_to_completion(
      {state.ffmpeg_path.string(), "-i", media_path_argument(video_path), "-vf", "scale=320:-2",
       "-vframes", "1", "-q:v", "5", "-y", media_path_argument(output_path)},
      std::nullopt, time_limit);
  if (!run) return fail("Failed to spawn ffmpeg for thumbnail: " + run.error());
  if (run->timed_out)
    return fail("Thumbnail generation failed: " + platform::time_limit_text(time_limit));
  if (!run->status.success())
    return fail("Thumbnail generation failed: " + platform::lossy_utf8(run->err));
  return output_path;
}

// --- version ---

std::string get_ffmpeg_version(const AppState& state) {
  auto run =
      platform::run_to_completion({state.ffmpeg_path.string(), "-version"}, std::nullopt, kProbeTimeLimit);
  if (!run || run->timed_out || !run->status.success()) return "not found";
  std::vector<std::string> lines = split_lines(platform::lossy_utf8(run->out));
  if (lines.empty()) return "unknown";
  return version_token(lines.front());
}

}  // namespace morvale
