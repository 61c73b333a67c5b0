#pragma once
// The containers a render writes, told by the output's extension: shared by the output names
// (an unknown extension gets ".mp4" added) and the render's scratch file (whose ending names
// the container ffmpeg writes). Pure; safe from any thread.

#include <string_view>

namespace morvale {

// Whether the extension (with its dot, any letter case) is one of the containers a render
// writes: ".mp4", ".m4v", ".mov", ".mkv", ".avi".
bool is_render_container(std::string_view extension);

}  // namespace morvale
