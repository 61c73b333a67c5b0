#pragma once
// Running ffmpeg for one render: the inputs made absolute and checked, the child started with
// the render's arguments at a lower priority, its error output read to the end while the cancel
// flag is watched (platform::drain_until_end), and the texts its failures are told by. Every
// function that runs ffmpeg blocks its calling thread (a worker, never the GTK thread) until
// ffmpeg has ended; different calls are independent and may run at the same time.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ffmpeg/render_graph.hpp"
#include "model/records.hpp"
#include "model/result.hpp"
#include "platform/process.hpp"
#include "platform/scratch.hpp"

namespace morvale {

// The path made absolute against the program's current folder, which is how every path is
// handed to ffmpeg: it may run in the overlay work folder, and a name beginning with '-' would
// read as an option. Unchanged when already absolute or when the current folder is unknown.
std::string absolute_text(const std::string& path);

// The render's inputs as ffmpeg is handed them.
struct RenderInputs {
  std::vector<ConcatSegment> segments;
  std::optional<AudioSettings> audio;
  // The music decoded for looping (music_loop), which ffmpeg reads in place of the music file.
  std::shared_ptr<platform::ScratchFile> looped_music;
};

// The segments and the music with absolute paths. Fails with "No clips to concatenate" for no
// segments, and with "Failed to spawn ffmpeg: " and require_regular_file's text when a clip or
// the music names something other than a file (a FIFO would keep ffmpeg waiting); a missing
// file is left for ffmpeg to report.
Result<RenderInputs> checked_inputs(const std::vector<ConcatSegment>& segments,
                                    const std::optional<AudioSettings>& audio_settings);

// Where ffmpeg writes the render: a path it opens itself, or an open file of ours handed to it
// as /dev/fd/3 with the muxer the file's name would have chosen (the name it does not see).
struct RenderTarget {
  std::string argument;
  std::optional<std::string> muxer;  // given as "-f" just before the output argument
  std::vector<int> fds;              // handed to ffmpeg as /dev/fd/3, /dev/fd/4, ...
  std::function<void()> remove;      // what a failed or cancelled render leaves
  std::string folder;                // the folder the file goes to, named when the disk is full
};

// Runs ffmpeg with build_render_args of the inputs into the target, in current_dir when given.
// Without a cancel flag it cannot be cancelled; the flag is looked at at least every 100 ms, and
// once set ffmpeg is killed and the answer is "Generation cancelled". Succeeds only when ffmpeg
// exits with 0 and its error output reports no full disk (ffmpeg may end with 0 after failing
// to write its last bytes). After every other end of a started ffmpeg the target's remove has
// been called. Failures: "Failed to spawn ffmpeg: " and the cause, "Error waiting for ffmpeg: ",
// or "ffmpeg failed (exit {exit_code_text}):", then " " and full_disk_text of the target's folder
// when it says so, a line break and naming_lines_then_last of its error output after its build
// banner (decoded with utf8::lossy): the lines naming an input ("{path}: Invalid data found when
// processing input") and the last ten lines.
Status run_render(const std::filesystem::path& ffmpeg_path, const RenderInputs& inputs,
                  const RenderTarget& target, std::uint32_t width, std::uint32_t height,
                  ScaleMode scale_mode, const std::atomic<bool>* cancel_flag,
                  const std::optional<std::filesystem::path>& current_dir);

// The exit code as the failure text writes it: decimal; 0x80000000 and above in lower-case
// hexadecimal; a death by signal N as 128 + N, the code the shell reports for it.
std::string exit_code_text(const platform::ExitStatus& status);

}  // namespace morvale
