#pragma once
// Whether the machine has a GPU the web view can composite its frames with.

#include <filesystem>

namespace morvale::host {

// True when the folder of the kernel's DRM devices holds a render node ("renderD128", ...).
bool has_render_node(const std::filesystem::path& dri_folder = "/dev/dri");

}  // namespace morvale::host
