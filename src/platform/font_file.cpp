/*
 * Opens TrueType and OpenType faces from bytes in memory through FreeType, reads their name
 * records and a few header fields, and lists the font folders to scan. A FontLibrary is created
 * first and passed to FontFace::open. Each face reads whole tables through table(), and os2, hhea
 * and post_italic_angle take big-endian fields from fixed offsets with be16 and be32. Name records
 * stay raw until decode_font_name, which accepts only the UTF-16BE encodings.
 */
#include "platform/font_file.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <cstdlib>

#include "model/utf8.hpp"

namespace morvale::platform {
namespace fs = std::filesystem;
namespace {

// FreeType gives only a numeric code, so that number is the whole detail of the failure text.
Error freetype_error(FT_Error code) {
  return fail("FreeType error " + std::to_string(code));
}

// Reads a big-endian 16-bit value: bytes 0x01 0x90 give 400. A read that would pass the end gives
// 0, which is how a short table reads its missing fields as 0.
std::uint16_t be16(const std::string& bytes, std::size_t at) {
  if (at + 2 > bytes.size()) return 0;
  return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) |
                                    static_cast<unsigned char>(bytes[at + 1]));
}

std::uint32_t be32(const std::string& bytes, std::size_t at) {
  if (at + 4 > bytes.size()) return 0;
  // Built from two be16 reads, but the check above returns 0 unless all four bytes are present.
  return (std::uint32_t{be16(bytes, at)} << 16) | be16(bytes, at + 2);
}

// Strict UTF-16BE: an odd byte count or an unpaired surrogate does not decode.
std::optional<std::string> utf16be_to_utf8(const std::string& bytes) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    char32_t unit = be16(bytes, i);
    // A low surrogate may only follow a high one; met first, it is unpaired.
    if (unit >= 0xDC00 && unit <= 0xDFFF) return std::nullopt;
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      if (i + 4 > bytes.size()) return std::nullopt;
      char32_t low = be16(bytes, i + 2);
      if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
      // Example: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
      // Steps over the low unit; the loop's own step passes the high one.
      i += 2;
    }
    utf8::append(out, unit);
  }
  return out;
}

std::optional<fs::path> env_path(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return fs::path(value);
}

}  // namespace

std::vector<fs::path> system_font_folders() {
  std::vector<fs::path> folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
  auto home = env_path("HOME");
  auto data_home = env_path("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is invalid and ignored, as the base-directory rules ask.
  if (data_home && data_home->is_absolute())
    folders.push_back(*data_home / "fonts");
  else if (home)
    folders.push_back(*home / ".local" / "share" / "fonts");
  if (home) folders.push_back(*home / ".fonts");
  return folders;
}

std::optional<std::string> decode_font_name(const FontName& record) {
  bool unicode = record.platform_id == 0 ||
                 (record.platform_id == 3 && (record.encoding_id == 0 || record.encoding_id == 1));
  if (!unicode) return std::nullopt;
  return utf16be_to_utf8(record.bytes);
}

void FontLibrary::Release::operator()(FT_LibraryRec_* library) const {
  FT_Done_FreeType(library);
}
FontLibrary::~FontLibrary() = default;

Result<FontLibrary> FontLibrary::create() {
  FT_Library library = nullptr;
  if (FT_Error code = FT_Init_FreeType(&library)) return freetype_error(code);
  return FontLibrary(library);
}

void FontFace::Release::operator()(FT_FaceRec_* face) const {
  FT_Done_Face(face);
}
FontFace::~FontFace() = default;

Result<FontFace> FontFace::open(FontLibrary& library, std::string_view bytes, long index) {
  FT_Face face = nullptr;
  FT_Error code =
      FT_New_Memory_Face(library.library_.get(), reinterpret_cast<const FT_Byte*>(bytes.data()),
                         static_cast<FT_Long>(bytes.size()), index, &face);
  if (code) return freetype_error(code);
  FontFace owned(face);
  // owned already holds the face, so this failure return releases it instead of leaking it.
  if (!FT_IS_SFNT(face)) return fail("not a TrueType or OpenType face");
  return owned;
}

std::vector<FontName> FontFace::names() const {
  std::vector<FontName> names;
  FT_UInt count = FT_Get_Sfnt_Name_Count(face_.get());
  names.reserve(count);
  for (FT_UInt i = 0; i < count; ++i) {
    FT_SfntName name{};
    // A record FreeType cannot return is skipped, so the result may hold fewer than count records.
    if (FT_Get_Sfnt_Name(face_.get(), i, &name) != 0) continue;
    names.push_back({name.platform_id, name.encoding_id, name.name_id,
                     std::string(reinterpret_cast<const char*>(name.string), name.string_len)});
  }
  return names;
}

std::uint16_t FontFace::units_per_em() const {
  return face_->units_per_EM;
}

std::optional<std::string> FontFace::table(unsigned long tag) const {
  FT_ULong length = 0;
  // With a null buffer, FreeType reports only the table's length.
  if (FT_Load_Sfnt_Table(face_.get(), tag, 0, nullptr, &length) != 0) return std::nullopt;
  std::string bytes(length, '\0');
  // An empty table skips the second load and yields an empty string.
  if (length > 0 && FT_Load_Sfnt_Table(face_.get(), tag, 0,
                                       reinterpret_cast<FT_Byte*>(bytes.data()), &length) != 0) {
    return std::nullopt;
  }
  return bytes;
}

std::optional<Os2Fields> FontFace::os2() const {
  auto bytes = table(TTAG_OS2);
  if (!bytes) return std::nullopt;
  // The OS/2 offsets of usWeightClass, fsSelection, usWinAscent and usWinDescent.
  return Os2Fields{be16(*bytes, 4), be16(*bytes, 62), be16(*bytes, 74), be16(*bytes, 76)};
}

HheaFields FontFace::hhea() const {
  auto bytes = table(TTAG_hhea);
  if (!bytes) return {};
  // The ascender and descender sit at offsets 4 and 6 and are signed, so 0xFF38 becomes -200.
  return {static_cast<std::int16_t>(be16(*bytes, 4)), static_cast<std::int16_t>(be16(*bytes, 6))};
}

std::optional<std::int32_t> FontFace::post_italic_angle() const {
  auto bytes = table(TTAG_post);
  if (!bytes) return std::nullopt;
  // The italic angle at offset 4 is signed 16.16 fixed point: -12 degrees is stored as 0xFFF40000
  // and returned as -786432.
  return static_cast<std::int32_t>(be32(*bytes, 4));
}

}  // namespace morvale::platform
