#include "commands/fonts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string_view>

#include "model/utf8.hpp"
#include "platform/file_io.hpp"
#include "platform/font_file.hpp"
#include "platform/process.hpp"

namespace morvale {
namespace fs = std::filesystem;
namespace {

constexpr std::uintmax_t kMaxFontFileBytes = 83'886'080;  // 80 MiB; larger files are not read
constexpr int kMaxDepth = 3;

// One accepted face.
struct Face {
  std::string family;
  std::string name;
  double scale = 0;
  std::uint16_t weight = 400;
  bool italic = false;
};

// Empty or only Unicode white space; text is valid UTF-8 (it came from the name decoder).
bool is_blank(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    if (!utf8::is_white_space(utf8::next(text, i))) return false;
  }
  return true;
}

// The first record of the id, in table order, under a Unicode platform/encoding that decodes.
std::optional<std::string> first_name(const std::vector<platform::FontName>& names,
                                      std::uint16_t name_id) {
  for (const auto& record : names) {
    if (record.name_id != name_id) continue;
    if (auto text = platform::decode_font_name(record)) return text;
  }
  return std::nullopt;
}

bool is_font_file_name(const std::string& file_name) {
  auto dot = file_name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string ext = file_name.substr(dot + 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext == "ttf" || ext == "otf" || ext == "ttc";
}

// Line-height factor from the Windows metrics, or from hhea when the face has no OS/2 table.
double face_scale(const platform::FontFace& face, const std::optional<platform::Os2Fields>& os2) {
  double upem = face.units_per_em();
  if (os2) {
    int ascent = static_cast<std::int16_t>(os2->win_ascent);
    int descent = -static_cast<int>(static_cast<std::int16_t>(os2->win_descent));
    return (ascent - descent) / upem;
  }
  auto hhea = face.hhea();
  return (static_cast<int>(hhea.ascender) - static_cast<int>(hhea.descender)) / upem;
}

std::optional<Face> judge_face(platform::FontLibrary& library, std::string_view bytes, long index) {
  auto face = platform::FontFace::open(library, bytes, index);
  if (!face) return std::nullopt;
  const auto names = face->names();
  auto name = first_name(names, 1);
  if (!name || is_blank(*name)) return std::nullopt;
  auto typographic = first_name(names, 16);
  std::string family = typographic && !is_blank(*typographic) ? *typographic : *name;
  if (family.front() == '.' || name->front() == '.') return std::nullopt;
  if (face->units_per_em() == 0) return std::nullopt;
  const auto os2 = face->os2();
  double scale = face_scale(*face, os2);
  if (!(scale >= 0.5 && scale <= 3)) return std::nullopt;
  bool italic = (os2 && (os2->fs_selection & 1)) || face->post_italic_angle().value_or(0) != 0;
  return Face{std::move(family), std::move(*name), scale,
              os2 ? os2->weight_class : std::uint16_t{400}, italic};
}

// A collection names its face count; every other file holds one face. No face can lie beyond
// the offset table the file actually holds, so a damaged count cannot make the scan crawl
// through billions of indices; and FreeType reads the bits above 16 of a face index as a
// variation instance, so faces past 65535 cannot be addressed at all.
long face_count(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "ttcf") return 1;
  std::uint32_t count = 0;
  for (int i = 8; i < 12; ++i) count = (count << 8) | static_cast<unsigned char>(bytes[i]);
  std::uint64_t room = (bytes.size() - 12) / 4;
  return static_cast<long>(std::min<std::uint64_t>({count, room, 0x10000}));
}

std::vector<Face> faces_of_file(platform::FontLibrary& library, const fs::path& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec || size > kMaxFontFileBytes) return {};
  auto bytes = platform::read_file(path);
  if (!bytes) return {};
  std::vector<Face> faces;
  for (long index = 0, count = face_count(*bytes); index < count; ++index) {
    if (auto face = judge_face(library, *bytes, index)) faces.push_back(std::move(*face));
  }
  return faces;
}

void add_face(FontFamilyGroup& group, const std::string& file, const Face& face) {
  if (std::find(group.files.begin(), group.files.end(), file) == group.files.end())
    group.files.push_back(file);
  if (!face.italic &&
      std::find(group.weights.begin(), group.weights.end(), face.weight) == group.weights.end()) {
    group.weights.push_back(face.weight);
  }
  // Closest to a regular upright face wins; on a tie the face met first stays.
  std::uint32_t score =
      static_cast<std::uint32_t>(std::abs(int{face.weight} - 400)) + (face.italic ? 1000 : 0);
  if (!group.representative_name || score < group.representative_score) {
    group.representative_name = face.name;
    group.representative_score = score;
    group.representative_scale = face.scale;
  }
}

}  // namespace

void scan_font_dir(const fs::path& dir, int depth, std::vector<fs::path>& out) {
  // The depth limit also ends the walk through a link that points back up the tree.
  if (depth > kMaxDepth) return;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& path = it->path();
    std::error_code type_ec;
    if (fs::is_directory(path, type_ec)) {
      scan_font_dir(path, depth + 1, out);
    } else if (is_font_file_name(path.filename().native())) {
      out.push_back(path);
    }
  }
}

std::vector<SystemFontFamily> scan_font_folders(const std::vector<fs::path>& folders) {
  std::vector<fs::path> paths;
  for (const auto& folder : folders) scan_font_dir(folder, 0, paths);
  std::sort(paths.begin(), paths.end());
  paths.erase(std::unique(paths.begin(), paths.end()), paths.end());

  auto library = platform::FontLibrary::create();
  if (!library) return {};
  std::map<std::string, FontFamilyGroup> groups;  // std::string orders by bytes
  for (const auto& path : paths) {
    std::string text = utf8::lossy(path.native());
    for (const auto& face : faces_of_file(*library, path)) {
      auto& group = groups[face.family];
      group.family = face.family;
      add_face(group, text, face);
    }
  }
  std::vector<FontFamilyGroup> ordered;
  ordered.reserve(groups.size());
  for (auto& [family, group] : groups) ordered.push_back(std::move(group));
  return font_family_entries(ordered);
}

std::vector<SystemFontFamily> scan_system_fonts() {
  return scan_font_folders(platform::system_font_folders());
}

std::vector<SystemFontFamily> font_family_entries(const std::vector<FontFamilyGroup>& groups) {
  std::vector<SystemFontFamily> entries;
  entries.reserve(groups.size());
  for (const auto& group : groups) {
    SystemFontFamily entry;
    entry.family = group.family;
    entry.ass_family = group.representative_name.value_or(group.family);
    entry.files = group.files;
    entry.weights = group.weights;
    std::sort(entry.weights.begin(), entry.weights.end());
    entry.scale =
        std::round(group.representative_scale * 1000) / 1000;  // std::round: halves away from zero
    entries.push_back(std::move(entry));
  }
  return entries;
}

FontListCell::~FontListCell() {
  delete list_.load();
}

Result<std::vector<SystemFontFamily>> FontListCell::get_or_scan(const Scan& scan) {
  if (const auto* filled = list_.load(std::memory_order_acquire)) return *filled;
  std::vector<SystemFontFamily> scanned;
  try {
    scanned = scan();
  } catch (const std::exception& e) {
    return fail(std::string("Font scan failed: ") + e.what());
  } catch (...) {
    return fail("Font scan failed: unknown error");
  }
  auto* copy = new std::vector<SystemFontFamily>(scanned);
  const std::vector<SystemFontFamily>* empty = nullptr;
  if (!list_.compare_exchange_strong(empty, copy, std::memory_order_acq_rel)) delete copy;
  return scanned;
}

Result<std::vector<SystemFontFamily>> list_system_fonts() {
  // Lives for the whole process (fonts installed later are seen after a restart) and is never
  // destroyed, so a scan still running on a pool thread at exit cannot touch a dead cell.
  static FontListCell& cell = *new FontListCell;
  return cell.get_or_scan(scan_system_fonts);
}

}  // namespace morvale
