/*
 * Tells whether an output extension, lowered letter by letter, matches one of five fixed render
 * container extensions.
 */
#include "ffmpeg/containers.hpp"

#include <cctype>
#include <cstddef>

namespace morvale {

bool is_render_container(std::string_view extension) {
  static const char* const known[] = {".mp4", ".m4v", ".mov", ".mkv", ".avi"};
  for (const char* k : known) {
    std::string_view want(k);
    // Unequal lengths skip a candidate, so ".MP4" matches while ".mp" or ".mp4x" never do.
    if (extension.size() != want.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < want.size(); ++i)
      same = same && std::tolower(static_cast<unsigned char>(extension[i])) == want[i];
    if (same) return true;
  }
  return false;
}

}  // namespace morvale
