#pragma once
// The media commands: tool location, clip info, thumbnails and the ffmpeg version query.
// Every function runs its child to completion on the calling thread; safe from any thread.

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app.hpp"
#include "ffmpeg/media_tools.hpp"
#include "model/records.hpp"
#include "model/result.hpp"

namespace morvale {

// Path of the tool to run ("ffmpeg", "ffprobe"); never fails (a bare name is left to PATH).
std::filesystem::path resolve_binary_path(std::string_view name);

Result<ClipInfo> get_clip_info(const AppState& state, const std::string& path);
// Writes the clip's first frame to output_path, which must be a plain file name directly inside
// the user's thumbnail folder (as written and with links followed); otherwise "Thumbnail path
// refused: {path} is not a plain file name directly inside the thumbnail folder {folder}" and
// nothing is written. Answers output_path unchanged on success. A video path that is not a
// regular file is refused with "Failed to spawn ffmpeg for thumbnail: " and
// require_regular_file's text; an ffmpeg still running after time_limit is killed:
// "Thumbnail generation failed: timed out after ...".
Result<std::string> generate_thumbnail(const AppState& state, const std::string& video_path,
                                       const std::string& output_path,
                                       std::chrono::milliseconds time_limit = kThumbnailTimeLimit);
// One picture that generate_thumbnail would make.
struct ThumbnailRequest {
  std::string video_path;
  std::string output_path;
};

// How many pictures one ffmpeg run makes at most for generate_thumbnails: enough that starting
// ffmpeg (a large share of a thumbnail's cost) is paid once for several, few enough that the
// first of them do not wait long for the rest.
inline constexpr std::size_t kThumbnailsPerRun = 8;

// generate_thumbnail for each request, in order, answered as it answers: the pictures are made
// by one ffmpeg run for all of them, each clip decoded on one thread. A request that run cannot
// take or does not make (a path refused, a clip that is not a video, a run that fails or times
// out) is made by generate_thumbnail alone, so its answer and error text are that function's.
std::vector<Result<std::string>> generate_thumbnails(
    const AppState& state, const std::vector<ThumbnailRequest>& requests,
    std::chrono::milliseconds time_limit = kThumbnailTimeLimit);
// A version token, "unknown" or "not found" (also when ffmpeg answers nothing within the probe
// time limit); never an error.
std::string get_ffmpeg_version(const AppState& state);

}  // namespace morvale
