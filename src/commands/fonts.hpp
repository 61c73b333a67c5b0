#pragma once
// The installed-font scan. Blocking work: callers run it off the GTK thread.

#include <filesystem>
#include <vector>

#include "model/records.hpp"
#include "model/result.hpp"

namespace morvale {

// The command body: scans once per process (a once-only cell; a failed scan stores nothing) and
// answers the families, or "Font scan failed: {}". Safe from any thread.
Result<std::vector<SystemFontFamily>> list_system_fonts();

// One full scan of the installed font folders; never fails.
std::vector<SystemFontFamily> scan_system_fonts();

// Appends the font files found under dir, down to depth levels of sub-folders.
void scan_font_dir(const std::filesystem::path& dir, int depth, std::vector<std::filesystem::path>& out);

}  // namespace morvale
