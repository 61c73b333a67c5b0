#include "commands/media.hpp"

#include <optional>
#include <system_error>

#include "commands/folders.hpp"
#include "ffmpeg/media_tools.hpp"
#include "model/utf8.hpp"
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

std::string version_token(std::string_view line) {
  constexpr std::string_view prefix = "ffmpeg version ";
  if (line.substr(0, prefix.size()) != prefix) return "unknown";
  std::string_view rest = line.substr(prefix.size());
  size_t start = 0;
  while (start < rest.size()) {
    size_t next = start;
    if (!utf8::is_white_space(utf8::next(rest, next))) break;
    start = next;
  }
  size_t end = start;
  while (end < rest.size()) {
    size_t next = end;
    if (utf8::is_white_space(utf8::next(rest, next))) break;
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

namespace {

Error refused_thumbnail_path(const std::string& output_path, const fs::path& folder) {
  return fail("Thumbnail path refused: " + utf8::lossy(output_path) +
              " is not a plain file name directly inside the thumbnail folder " +
              utf8::lossy(folder.string()));
}

// The file name the output path gives the thumbnail, which must lie directly in the thumbnail
// folder both as written and with every link followed (so neither "..", a deeper folder, nor a
// link at that name can take the picture elsewhere).
Result<std::string> thumbnail_file_name(const fs::path& folder, const std::string& output_path) {
  const fs::path out(output_path);
  const std::string name = out.filename().string();
  if (out.parent_path() != folder || !is_plain_file_name(name))
    return refused_thumbnail_path(output_path, folder);
  auto real_out = platform::resolve_links(out);
  auto real_folder = platform::resolve_links(folder);
  if (!real_out || !real_folder || *real_out != *real_folder / name)
    return refused_thumbnail_path(output_path, folder);
  return name;
}

// ffmpeg starts in the thumbnail folder, so a relative clip path is made absolute first.
std::string clip_argument(const std::string& video_path) {
  const fs::path clip(video_path);
  std::error_code ec;
  const fs::path absolute = clip.empty() || clip.is_absolute() ? clip : fs::absolute(clip, ec);
  return media_path_argument(ec ? video_path : absolute.string());
}

// ffmpeg's error output without its build banner, after the folder's name when the disk is full:
// the banner alone would fill the text and hide the cause.
std::string thumbnail_failure(const std::string& err, const fs::path& folder) {
  const std::string text = without_banner(utf8::lossy(err));
  if (!reports_full_disk(text)) return text;
  return full_disk_text(folder.string()) + "\n" + text;
}

}  // namespace

Result<std::string> generate_thumbnail(const AppState& state, const std::string& video_path,
                                       const std::string& output_path,
                                       std::chrono::milliseconds time_limit) {
  if (auto regular = platform::require_regular_file(video_path); !regular)
    return fail("Failed to spawn ffmpeg for thumbnail: " + regular.error());
  if (auto clean = platform::refuse_nul(output_path); !clean)
    return fail("Failed to create thumbnail directory: " + clean.error());
  auto folder = open_cache_folder("thumbnails");
  if (!folder) return fail("Failed to create thumbnail directory: " + folder.error());
  auto name = thumbnail_file_name(folder->path(), output_path);
  if (!name) return std::move(name).take_error();
  // ffmpeg writes a scratch file of the open folder itself, which then takes the name in one
  // step: a folder swapped in after the checks above receives nothing, and a failed run leaves
  // an older thumbnail as it was.
  auto scratch = folder->create_new_file(".thumbnail-", fs::path(*name).extension().string());
  if (!scratch) return fail("Failed to create thumbnail file: " + scratch.error());
  platform::SpawnOptions options;
  options.argv = {state.ffmpeg_path.string(),
                  "-i",
                  clip_argument(video_path),
                  "-vf",
                  "scale=320:-2",
                  "-vframes",
                  "1",
                  "-q:v",
                  "5",
                  "-y",
                  "./" + *scratch};
  options.cwd_fd = folder->fd();
  options.lower_priority = true;
  auto run = platform::run_captured(std::move(options), time_limit);
  Status placed = success();
  if (!run)
    placed = fail("Failed to spawn ffmpeg for thumbnail: " + run.error());
  else if (run->timed_out)
    placed = fail("Thumbnail generation failed: " + platform::time_limit_text(time_limit));
  else if (!run->status.success())
    placed = fail("Thumbnail generation failed: " + thumbnail_failure(run->err, folder->path()));
  else if (auto renamed = folder->rename(*scratch, *name); !renamed)
    placed = fail("Failed to put the thumbnail in place: " + renamed.error());
  if (!placed) {
    folder->remove_quietly(*scratch);
    return std::move(placed).take_error();
  }
  return output_path;
}

namespace {

// A picture of a shared run: the request it answers, the clip as ffmpeg is given it, the scratch
// file ffmpeg writes and the name that file then takes.
struct SharedPicture {
  std::size_t request = 0;
  std::string clip;
  std::string scratch;
  std::string name;
};

// The picture of a request that passes generate_thumbnail's checks, its scratch file made; none
// for one that does not (generate_thumbnail alone then gives its failure).
std::optional<SharedPicture> plan_shared(const ThumbnailRequest& r, std::size_t index,
                                         const platform::OpenFolder& folder) {
  if (!platform::require_regular_file(r.video_path) || !platform::refuse_nul(r.output_path))
    return std::nullopt;
  auto name = thumbnail_file_name(folder.path(), r.output_path);
  if (!name) return std::nullopt;
  auto scratch = folder.create_new_file(".thumbnail-", fs::path(*name).extension().string());
  if (!scratch) return std::nullopt;
  return SharedPicture{index, clip_argument(r.video_path), *scratch, *name};
}

// One ffmpeg run for every picture. Each clip is decoded on one thread: a thumbnail decodes one
// frame, several clips are open at once, and a decoder's threads cost more to start than the
// frame. Each output takes its clip's first video stream that is not an attached picture (the
// stream a run of its own picks, unless the clip holds several videos) and is scaled and encoded
// as generate_thumbnail's own run does.
std::vector<std::string> shared_run_arguments(const AppState& state,
                                              const std::vector<SharedPicture>& pictures) {
  std::vector<std::string> argv{state.ffmpeg_path.string(), "-hide_banner", "-nostdin", "-y"};
  for (const auto& p : pictures) argv.insert(argv.end(), {"-threads", "1", "-i", p.clip});
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    argv.insert(argv.end(), {"-map", std::to_string(i) + ":V:0", "-vf", "scale=320:-2", "-frames:v",
                             "1", "-q:v", "5", "./" + pictures[i].scratch});
  }
  return argv;
}

// Runs the shared run and puts each picture it made in place; answers, per request, its path
// or none.
std::vector<std::optional<std::string>> make_shared(const AppState& state,
                                                    const std::vector<ThumbnailRequest>& requests,
                                                    std::chrono::milliseconds time_limit) {
  std::vector<std::optional<std::string>> made(requests.size());
  auto folder = open_cache_folder("thumbnails");
  if (!folder) return made;
  std::vector<SharedPicture> pictures;
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (auto p = plan_shared(requests[i], i, *folder)) pictures.push_back(std::move(*p));
  }
  if (pictures.size() < 2) {
    for (const auto& p : pictures) folder->remove_quietly(p.scratch);
    return made;
  }
  platform::SpawnOptions options;
  options.argv = shared_run_arguments(state, pictures);
  options.cwd_fd = folder->fd();
  options.lower_priority = true;
  auto run = platform::run_captured(std::move(options), time_limit);
  const bool ran = run && !run->timed_out && run->status.success();
  for (const auto& p : pictures) {
    if (ran && folder->holds_bytes(p.scratch) && folder->rename(p.scratch, p.name))
      made[p.request] = requests[p.request].output_path;
    else
      folder->remove_quietly(p.scratch);
  }
  return made;
}

}  // namespace

std::vector<Result<std::string>> generate_thumbnails(const AppState& state,
                                                     const std::vector<ThumbnailRequest>& requests,
                                                     std::chrono::milliseconds time_limit) {
  std::vector<std::optional<std::string>> shared;
  if (requests.size() > 1) shared = make_shared(state, requests, time_limit);
  std::vector<Result<std::string>> answers;
  answers.reserve(requests.size());
  for (std::size_t i = 0; i < requests.size(); ++i) {
    if (i < shared.size() && shared[i]) {
      answers.emplace_back(std::move(*shared[i]));
    } else {
      const auto& r = requests[i];
      answers.push_back(generate_thumbnail(state, r.video_path, r.output_path, time_limit));
    }
  }
  return answers;
}

// --- version ---

std::string get_ffmpeg_version(const AppState& state) {
  auto run = platform::run_to_completion({state.ffmpeg_path.string(), "-version"}, std::nullopt,
                                         kProbeTimeLimit);
  if (!run || run->timed_out || !run->status.success()) return "not found";
  std::vector<std::string> lines = split_lines(utf8::lossy(run->out));
  if (lines.empty()) return "unknown";
  return version_token(lines.front());
}

}  // namespace morvale
