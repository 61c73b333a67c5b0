#pragma once
// Tool location, probes, thumbnails, poster embedding and the ffmpeg version query.
// Every function runs its child to completion on the calling thread; safe from any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app.hpp"
#include "model/json.hpp"
#include "model/records.hpp"
#include "model/result.hpp"

namespace morvale {

// Path of the tool to run ("ffmpeg", "ffprobe"); never fails (a bare name is left to PATH).
std::filesystem::path resolve_binary_path(std::string_view name);

Result<ClipInfo> probe_clip_info(const std::filesystem::path& ffprobe_path, const std::string& path);
Result<AudioInfo> probe_audio_info(const std::filesystem::path& ffprobe_path, const std::string& path);
double parse_frame_rate(std::string_view text);
std::optional<double> parse_stream_duration(const json::Value& stream);

Result<ClipInfo> get_clip_info(const AppState& state, const std::string& path);
// Answers output_path unchanged on success.
Result<std::string> generate_thumbnail(const AppState& state, const std::string& video_path,
                                       const std::string& output_path);
Status embed_thumbnail(const std::filesystem::path& ffmpeg_path, const std::string& video_path,
                       const std::string& image_path);
// A version token, "unknown" or "not found"; never an error.
std::string get_ffmpeg_version(const AppState& state);

}  // namespace morvale
