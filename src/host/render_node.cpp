/*
 * Scans the DRM device folder for an entry whose name begins with "renderD"; any error while
 * listing counts as none found.
 */
#include "host/render_node.hpp"

#include <system_error>

namespace morvale::host {

namespace fs = std::filesystem;

bool has_render_node(const fs::path& dri_folder) {
  std::error_code ec;
  for (fs::directory_iterator it(dri_folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("renderD")) return true;
  }
  return false;
}

}  // namespace morvale::host
