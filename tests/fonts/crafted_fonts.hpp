#pragma once
// Font files for the scan and burn-in tests, crafted with fontTools (tests/fonts/craft_fonts.py)
// into a folder. One face makes a single font file, several make a collection.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morvale::testing {

struct FaceSpec {
  std::string name = "Crafted";         // name ID 1, Windows Unicode BMP
  std::optional<std::string> family16;  // name ID 16, same platform
  std::string records;                  // a JSON list of [platform, encoding, language, id, text]
                                        // replacing both names when set
  int upem = 1000;
  bool os2 = true;
  std::optional<int> os2_bytes;  // cut the OS/2 table to this length (single fonts only)
  int weight = 400;
  int fs_selection = 0;
  int win_ascent = 800;
  int win_descent = 200;
  int hhea_ascent = 800;
  int hhea_descent = -200;
  bool post = true;
  double italic_angle = 0;
  int stem = 400;  // width of the glyph "A", a filled box (font units, at most 450): its ink
};

struct FontFileSpec {
  std::string path;  // relative to the folder given to craft_fonts
  std::vector<FaceSpec> faces;
  std::optional<std::uintmax_t> size;  // extend (sparsely) to this many bytes
};

// Writes every file under root; throws std::runtime_error with fontTools' output on failure.
void craft_fonts(const std::filesystem::path& root, const std::vector<FontFileSpec>& files);

}  // namespace morvale::testing
