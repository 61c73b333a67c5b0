#pragma once
// Where a render's file lives until it is known good, and how it takes the output's place: a
// scratch file this program makes in the output's opened folder, the poster step through a
// second one, and the move over the output once the file holds a picture. Until that move an
// earlier file at the output path is left as it was. Every function blocks its calling thread
// (a worker, never the GTK thread); calls for different outputs may run at the same time, and
// one scratch file is used from one thread at a time.

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/result.hpp"
#include "platform/scratch.hpp"

namespace morvale {

// The output's folder, created when missing. Failure: "Failed to create output directory: " and
// the system's text.
Status create_output_folder(const std::filesystem::path& output_path);

// The move into place would refuse a name longer than a folder holds, but only after the whole
// render: "The output file name is {N} bytes long; a file name holds at most 255" says so first.
Status fits_a_folder(const std::filesystem::path& output_path);

// The output's folder, created when missing and opened, and a scratch file made in it whose name
// ends in ".part" and the output's extension in lower case when that is a render container,
// else ".part.mp4". Every later step writes, renames and removes through that open folder.
// Failure: create_output_folder's text, or "Failed to create the output file in {folder}: " and the
// system's text.
Result<platform::ScratchFile> create_render_scratch(const std::filesystem::path& output_path);

// The muxer ffmpeg is told for the output's scratch file, the one that file's ending names
// ("ipod", "mov", "matroska", "avi", else "mp4"): ffmpeg writes it through a descriptor and
// never sees the name.
std::string scratch_muxer(const std::filesystem::path& output_path);

// The tools' messages name the files they wrote, which are scratch files the user never sees: the
// text with each of the names (as given and made absolute) and the first two descriptors a tool
// is handed (/dev/fd/3, /dev/fd/4) replaced by the output's absolute path.
std::string naming_the_output(std::string text, const std::vector<std::string>& scratch_names,
                              const std::filesystem::path& output_path);

// The poster step: ffmpeg puts the image into the rendered file as its poster, writing a second
// scratch file (the render's ending and ".tmp.mp4") that then takes the render's name and
// stands for it. A cancel stops it as embed_thumbnail says. Failure: the step's text,
// naming the output; the render then stands as it was, without a poster.
Status embed_poster(const std::filesystem::path& ffmpeg_path, platform::ScratchFile& render,
                    const std::string& image_path, const std::filesystem::path& output_path,
                    const std::atomic<bool>* cancel_flag);

// What a successful job leaves: its file in place, and that file's length as probed (absent
// when the probe could not tell).
struct RenderedFile {
  std::optional<double> duration_secs;
};

// Checks the rendered scratch file for a picture, learns its length as ffprobe reports it (read
// from the file's MP4 index, or probed with ffprobe when that cannot tell), moves it over the
// output and closes it. Failures, with the scratch file removed: "The rendered file has no video
// stream: none of the combination's clips holds a picture", or "Failed to move the rendered file
// into place: " and the system's text.
Result<RenderedFile> move_into_place(platform::ScratchFile& file,
                                     const std::filesystem::path& ffprobe_path,
                                     const std::filesystem::path& output_path);

}  // namespace morvale
