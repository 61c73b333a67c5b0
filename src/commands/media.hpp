#pragma once
// The media commands: tool location, clip info, thumbnails and the ffmpeg version query.
// Every function runs its child to completion on the calling thread; safe from any thread.

#include <filesystem>
#include <string>
#include <string_view>

#include "app.hpp"
#include "model/records.hpp"
#include "model/result.hpp"

namespace morvale {

// Path of the tool to run ("ffmpeg", "ffprobe"); never fails (a bare name is left to PATH).
std::filesystem::path resolve_binary_path(std::string_view name);

Result<ClipInfo> get_clip_info(const AppState& state, const std::string& path);
// Writes the clip's first frame to output_path, which must be a plain file name directly inside
// the user's thumbnail folder (as written and with links followed); otherwise "Thumbnail path
// refused: {path} is not a plain file name directly inside the thumbnail folder {folder}" and
// nothing is written. Answers output_path unchanged on success.
Result<std::string> generate_thumbnail(const AppState& state, const std::string& video_path,
                                       const std::string& output_path);
// A version token, "unknown" or "not found"; never an error.
std::string get_ffmpeg_version(const AppState& state);

}  // namespace morvale
