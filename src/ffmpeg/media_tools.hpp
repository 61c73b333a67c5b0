#pragma once
// The runs of ffprobe and ffmpeg that both the commands and the render need: the two probes, the
// poster embedding, and the rules for reading the tools' output. Every function runs its child
// to completion on the calling thread; safe from any thread.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.hpp"
#include "model/records.hpp"
#include "model/result.hpp"

namespace morvale {

// How long a tool may run before it is killed and its operation fails with
// "{the operation's failure text}: timed out after {N} seconds". Generous: a clip on a slow or
// sleeping disk may take long to open, but a tool that hangs (an input that never delivers)
// must not hold a command, or the window, for ever.
inline constexpr std::chrono::milliseconds kProbeTimeLimit = std::chrono::seconds(60);
inline constexpr std::chrono::milliseconds kThumbnailTimeLimit = std::chrono::seconds(120);
inline constexpr std::chrono::milliseconds kPosterTimeLimit = std::chrono::seconds(300);

// A media path that exists but is not a regular file (a FIFO, a device, a folder) is refused
// with "Failed to run ffprobe: " and require_regular_file's text before ffprobe is started.
// With a cancel flag (a run's probe), the flag is looked at at least every 100 ms while ffprobe
// runs: once it is set, ffprobe is killed and the answer is "Generation cancelled".
Result<ClipInfo> probe_clip_info(const std::filesystem::path& ffprobe_path, const std::string& path,
                                 std::chrono::milliseconds time_limit = kProbeTimeLimit,
                                 const std::atomic<bool>* cancel_flag = nullptr);
// probe_clip_info for a caller that acts on why it failed: whether the file holds no picture at
// all (the text is then "No video stream found").
struct ClipProbeOutcome {
  Result<ClipInfo> info;
  bool no_video_stream = false;
};
ClipProbeOutcome probe_clip(const std::filesystem::path& ffprobe_path, const std::string& path,
                            std::chrono::milliseconds time_limit = kProbeTimeLimit,
                            const std::atomic<bool>* cancel_flag = nullptr);
Result<AudioInfo> probe_audio_info(const std::filesystem::path& ffprobe_path,
                                   const std::string& path,
                                   std::chrono::milliseconds time_limit = kProbeTimeLimit);
double parse_frame_rate(std::string_view text);
std::optional<double> parse_stream_duration(const json::Value& stream);

// Puts the image into a video this program holds open as its poster: ffmpeg reads the video as
// /dev/fd/3 and writes it with its poster, always as MP4, into the open file out_fd as
// /dev/fd/4, which the caller then moves into place (and removes after a failure). With a
// cancel flag, the flag is looked at at least every 100 ms while ffmpeg runs: once it is set,
// ffmpeg is killed and the answer is "Generation cancelled". An image that is not a regular file
// is refused with "Failed to spawn ffmpeg for thumbnail: " and require_regular_file's text. A
// full disk is told with the folder where the video goes.
Status embed_thumbnail(const std::filesystem::path& ffmpeg_path, int video_fd,
                       const std::string& image_path, int out_fd, const std::string& folder,
                       const std::atomic<bool>* cancel_flag = nullptr,
                       std::chrono::milliseconds time_limit = kPosterTimeLimit);

// What a failure text says of a full disk: "the disk holding {folder} is full" ("the disk is
// full" without a folder).
std::string full_disk_text(const std::string& folder);

// Whether a tool's error output says that the disk is full: a line (ended by LF or CR) that ends
// in ": " and the system's text for ENOSPC.
bool reports_full_disk(std::string_view tool_output);

// --- reading the tools ---

// A media path as an argument for ffmpeg or ffprobe. A relative path that the tools would read
// as an option (leading "-") or as a protocol (a ":" before the first "/", e.g. "concat:a|b")
// gets "./" in front, which names the same file; every other path is passed unchanged.
std::string media_path_argument(std::string_view path);

// Tool output cut into lines: at each LF, one CR directly before it removed; a final LF opens no
// empty last line; any other CR stays in its line; an empty text has no lines.
std::vector<std::string> split_lines(std::string_view text);
// The last `count` lines of text (all of them when there are fewer), joined with LF.
std::string last_lines(std::string_view text, std::size_t count);

// The lines in which a tool names one of the files it was given and what went wrong with it
// ("{path}: Invalid data found when processing input") that come before the last `count` lines,
// each once and in their order, then those last lines; all joined with LF. A damaged input that
// the tool read up to its damage leaves its line above the encoder's statistics, which fill the
// last lines.
// Whether the line is "{one of the paths}: {something}".
bool names_one_of(std::string_view line, const std::vector<std::string>& paths);

std::string naming_lines_then_last(std::string_view text, const std::vector<std::string>& paths,
                                   std::size_t count);

// The tool's error output without the build banner ffmpeg writes first (its version line, then
// its indented compiler, configuration and library lines): with it, the lines a failure text
// keeps would be the build's and not the cause's.
std::string without_banner(std::string_view tool_output);

// A number in the tools' reports: the whole text must be an optional sign, then digits with an
// optional point (a digit on at least one side) and an optional exponent, or inf / infinity /
// nan in any case; nothing else converts (blanks included). The nearest double.
std::optional<double> parse_number(std::string_view text);

}  // namespace morvale
