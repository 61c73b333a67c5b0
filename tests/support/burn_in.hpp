#pragma once
// Text burnt into a frame by the real ffmpeg: the ass filter draws a script of the overlay work
// folder with "fontsdir=fonts", run in that folder, while fontconfig is given an empty
// configuration, so every drawn pixel comes from the fonts the work folder holds. (ffmpeg draws
// nothing, without an error, when a font cannot be found, so checks look at the pixels.)

#include <filesystem>
#include <string>

namespace morvale::testing {

// One grey frame (one byte per pixel, rows top to bottom) of a black width x height picture with
// the script burnt in. Throws std::runtime_error with ffmpeg's error output when ffmpeg fails or
// reports anything.
std::string burn_in_frame(const std::filesystem::path& work_dir, const std::string& script_name,
                          int width, int height);

// The sum of a grey frame's pixel values: how much ink the text left.
long long ink(const std::string& grey_frame);

}  // namespace morvale::testing
