#pragma once
// TrueType/OpenType font files over FreeType: faces by index (collections included), the name
// records in table order, and the few fields of head, OS/2, hhea and post that the installed-font
// scan reads. Tables are read raw, so a short table reads its missing fields as 0.
//
// Thread safety: a FontLibrary and the faces opened with it belong to one thread at a time;
// separate libraries are independent.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/result.hpp"

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace morvale::platform {

// The installed-font folders of this system, in scan order: /usr/share/fonts,
// /usr/local/share/fonts, $XDG_DATA_HOME/fonts (default ~/.local/share/fonts), ~/.fonts.
std::vector<std::filesystem::path> system_font_folders();

// One record of a face's "name" table; bytes as stored.
struct FontName {
  std::uint16_t platform_id = 0;
  std::uint16_t encoding_id = 0;
  std::uint16_t name_id = 0;
  std::string bytes;
};

// The text of a record of platform 0, or of platform 3 with encoding 0 or 1, decoded from
// UTF-16 big-endian into UTF-8; none for other platforms and for bytes that do not decode.
std::optional<std::string> decode_font_name(const FontName& record);

struct Os2Fields {
  std::uint16_t weight_class = 0;
  std::uint16_t fs_selection = 0;
  std::uint16_t win_ascent = 0;
  std::uint16_t win_descent = 0;
};

struct HheaFields {
  std::int16_t ascender = 0;
  std::int16_t descender = 0;
};

class FontLibrary {
 public:
  // Failure: "FreeType error {code}".
  static Result<FontLibrary> create();
  FontLibrary(FontLibrary&&) noexcept = default;
  FontLibrary& operator=(FontLibrary&&) noexcept = default;
  ~FontLibrary();

 private:
  friend class FontFace;
  struct Release {
    void operator()(FT_LibraryRec_* library) const;
  };
  explicit FontLibrary(FT_LibraryRec_* library) : library_(library) {}
  std::unique_ptr<FT_LibraryRec_, Release> library_;
};

class FontFace {
 public:
  // Parses face index of the font file or collection held in bytes, which must stay alive and
  // unchanged while the face lives. Fails for a face FreeType cannot read and for faces that
  // are not TrueType/OpenType ("FreeType error {code}", "not a TrueType or OpenType face").
  static Result<FontFace> open(FontLibrary& library, std::string_view bytes, long index);
  FontFace(FontFace&&) noexcept = default;
  FontFace& operator=(FontFace&&) noexcept = default;
  ~FontFace();

  std::vector<FontName> names() const;
  std::uint16_t units_per_em() const;
  std::optional<Os2Fields> os2() const;
  HheaFields hhea() const;
  // The post table's italic angle (16.16 fixed point, raw); none without a post table.
  std::optional<std::int32_t> post_italic_angle() const;

 private:
  struct Release {
    void operator()(FT_FaceRec_* face) const;
  };
  explicit FontFace(FT_FaceRec_* face) : face_(face) {}
  // The raw bytes of one table; none when the face has no such table.
  std::optional<std::string> table(unsigned long tag) const;
  std::unique_ptr<FT_FaceRec_, Release> face_;
};

}  // namespace morvale::platform
