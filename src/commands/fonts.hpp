#pragma once
// The installed-font scan. Blocking work: callers run it off the GTK thread.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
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
void scan_font_dir(const std::filesystem::path& dir, int depth,
                   std::vector<std::filesystem::path>& out);

// The scan of the given folders (each walked from depth 0): files in path order, their faces,
// and the families they make. scan_system_fonts is this over the system's font folders.
std::vector<SystemFontFamily> scan_font_folders(const std::vector<std::filesystem::path>& folders);

// One family while the scan gathers it.
struct FontFamilyGroup {
  std::string family;
  std::vector<std::string> files;      // path texts, each once, first seen first
  std::vector<std::uint16_t> weights;  // upright faces only, each once
  std::optional<std::string> representative_name;
  std::uint32_t representative_score = 0;
  double representative_scale = 0;
};

// The records of the groups, in the order given (the scan gives them in family order): weights
// ascending, the representative's name and its scale to three decimals (halves away from zero).
std::vector<SystemFontFamily> font_family_entries(const std::vector<FontFamilyGroup>& groups);

// A once-only cell for a scanned list: the first scan that completes fills it, later calls copy
// it without scanning; while it is empty, concurrent callers each scan and answer their own
// result. A scan that throws answers "Font scan failed: {what}" and stores nothing. Reading a
// filled cell takes no lock. Safe from any thread.
class FontListCell {
 public:
  using Scan = std::function<std::vector<SystemFontFamily>()>;
  FontListCell() = default;
  FontListCell(const FontListCell&) = delete;
  FontListCell& operator=(const FontListCell&) = delete;
  ~FontListCell();
  Result<std::vector<SystemFontFamily>> get_or_scan(const Scan& scan);

 private:
  std::atomic<const std::vector<SystemFontFamily>*> list_{nullptr};
};

}  // namespace morvale
