/*
 * Adds a Windows legacy family record to each face of a TrueType or OpenType font or collection
 * whose typographic family is not yet among its legacy families. face_directories finds each
 * face's table directory and name_entry finds that face's name table entry. read_name_table parses
 * the table, missing_aliases picks the records to add, and write_name_table builds the enlarged
 * table. with_typographic_family_alias appends each new table to a copy of the bytes and repoints
 * the face's entry, leaving the old table bytes where they were.
 */
#include "ffmpeg/font_alias.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

namespace morvale {
namespace {

constexpr std::uint16_t kWindows = 3;
constexpr std::uint16_t kLegacyFamily = 1;
constexpr std::uint16_t kTypographicFamily = 16;
constexpr std::uint32_t kNameTag = 0x6E616D65;        // "name"
constexpr std::uint32_t kCollectionTag = 0x74746366;  // "ttcf"
constexpr std::array<std::uint32_t, 3> kSingleFontTags = {0x00010000, 0x4F54544F /* OTTO */,
                                                          0x74727565 /* true */};
// Records are unique by platform, encoding, language and name ID, so when the typographic
// family's own language already holds a legacy family the alias goes under another English
// locale; the renderer reads the families of every language alike.
constexpr std::array<std::uint16_t, 8> kAliasLanguages = {0x0409, 0x0809, 0x0C09, 0x1009,
                                                          0x1409, 0x1809, 0x1C09, 0x2009};

// Compares length with what remains after offset instead of adding the two, so huge values cannot
// wrap; with 10 bytes, offset 8 fits length 2 but not 3.
bool fits(std::string_view bytes, std::size_t offset, std::size_t length) {
  return offset <= bytes.size() && length <= bytes.size() - offset;
}

// Reads big-endian with no bound check; the caller must have shown with fits that both bytes
// exist.
std::uint16_t be16(std::string_view b, std::size_t at) {
  return static_cast<std::uint16_t>((static_cast<unsigned char>(b[at]) << 8) |
                                    static_cast<unsigned char>(b[at + 1]));
}

std::uint32_t be32(std::string_view b, std::size_t at) {
  return (std::uint32_t{be16(b, at)} << 16) | be16(b, at + 2);
}

// Writes only the low 16 bits, big-endian, so write_name_table checks counts and offsets against
// 65535 before calling it.
void put16(std::string& out, std::size_t v) {
  out.push_back(static_cast<char>((v >> 8) & 0xFF));
  out.push_back(static_cast<char>(v & 0xFF));
}

void set32(std::string& bytes, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

void pad4(std::string& bytes) {
  while (bytes.size() % 4 != 0) bytes.push_back('\0');
}

// Sums big-endian 32-bit words with unsigned wraparound, zero-filling a short last word: bytes 01
// 02 03 04 05 give 0x01020304 + 0x05000000.
std::uint32_t table_checksum(std::string_view table) {
  std::uint32_t sum = 0;
  for (std::size_t at = 0; at < table.size(); at += 4) {
    std::uint32_t word = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      word = (word << 8) | (at + i < table.size() ? static_cast<unsigned char>(table[at + i]) : 0);
    }
    sum += word;
  }
  return sum;
}

struct NameRecord {
  std::uint16_t platform = 0, encoding = 0, language = 0, name_id = 0;
  std::size_t length = 0, offset = 0;
};

struct NameTable {
  std::uint16_t version = 0;
  std::vector<NameRecord> records;
  std::string_view lang_tags;  // version 1: the language-tag count and records, as stored
  std::string_view storage;    // every string, from the table's string offset to its end
};

// None when the table is too short or above version 1, or when its records, language tags or
// storage start run past its end.
std::optional<NameTable> read_name_table(std::string_view table) {
  if (table.size() < 6) return std::nullopt;
  NameTable t;
  t.version = be16(table, 0);
  const std::size_t count = be16(table, 2);
  const std::size_t storage_offset = be16(table, 4);
  if (t.version > 1 || !fits(table, 6, count * 12)) return std::nullopt;
  for (std::size_t i = 0, at = 6; i < count; ++i, at += 12) {
    t.records.push_back({be16(table, at), be16(table, at + 2), be16(table, at + 4),
                         be16(table, at + 6), be16(table, at + 8), be16(table, at + 10)});
  }
  // Version 1 puts a 16-bit tag count and 4 bytes per tag right after the records; they are kept
  // raw so write_name_table can copy them unchanged.
  const std::size_t tags_at = 6 + count * 12;
  if (t.version == 1) {
    if (!fits(table, tags_at, 2) || !fits(table, tags_at, 2 + be16(table, tags_at) * 4u))
      return std::nullopt;
    t.lang_tags = table.substr(tags_at, 2 + be16(table, tags_at) * 4u);
  }
  if (storage_offset > table.size()) return std::nullopt;
  t.storage = table.substr(storage_offset);
  return t;
}

// A record whose string runs past the storage yields none, so callers skip it instead of reading
// outside the table.
std::optional<std::string_view> record_text(const NameTable& t, const NameRecord& r) {
  if (!fits(t.storage, r.offset, r.length)) return std::nullopt;
  return t.storage.substr(r.offset, r.length);
}

struct Alias {
  NameRecord record;
  std::string text;
};

bool is_windows_family(const NameRecord& r, std::uint16_t encoding) {
  return r.platform == kWindows && r.encoding == encoding && r.name_id == kLegacyFamily;
}

// Matches exact stored bytes within one encoding, in both the file's legacy family records and the
// aliases queued so far, so equal typographic texts give one alias.
bool legacy_family_known(const NameTable& t, const std::vector<Alias>& added,
                         std::uint16_t encoding, std::string_view text) {
  for (const auto& r : t.records) {
    if (is_windows_family(r, encoding) && record_text(t, r) == text) return true;
  }
  for (const auto& a : added) {
    if (a.record.encoding == encoding && a.text == text) return true;
  }
  return false;
}

std::optional<std::uint16_t> free_language(const NameTable& t, const std::vector<Alias>& added,
                                           std::uint16_t encoding, std::uint16_t own) {
  // A language is taken when a Windows legacy family record of this encoding, stored or queued,
  // already uses it.
  auto taken = [&](std::uint16_t language) {
    for (const auto& r : t.records) {
      if (is_windows_family(r, encoding) && r.language == language) return true;
    }
    for (const auto& a : added) {
      if (a.record.encoding == encoding && a.record.language == language) return true;
    }
    return false;
  };
  // The typographic record's own language comes first; if it already holds another legacy family,
  // the first free locale in kAliasLanguages is used, and none when all are taken.
  if (!taken(own)) return own;
  for (std::uint16_t language : kAliasLanguages) {
    if (!taken(language)) return language;
  }
  return std::nullopt;
}

// One legacy family record for every Windows typographic family text the face does not yet
// answer to as a legacy family.
std::vector<Alias> missing_aliases(const NameTable& t) {
  std::vector<Alias> added;
  for (const auto& r : t.records) {
    if (r.platform != kWindows || r.name_id != kTypographicFamily) continue;
    auto text = record_text(t, r);
    // Unreadable or empty text is skipped, as is text the face already answers to as a legacy
    // family.
    if (!text || text->empty() || legacy_family_known(t, added, r.encoding, *text)) continue;
    auto language = free_language(t, added, r.encoding, r.language);
    if (!language) continue;
    // The alias keeps the source's encoding and byte length; its offset is set when
    // write_name_table appends its text.
    NameRecord alias{kWindows, r.encoding, *language, kLegacyFamily, r.length, 0};
    added.push_back({alias, std::string(*text)});
  }
  return added;
}

// The table with the aliases' strings after every existing string, so that the offsets of the
// records and language tags already stored stay valid. None when the result cannot be addressed
// by the table's 16-bit counts and offsets.
std::optional<std::string> write_name_table(const NameTable& t, std::vector<Alias> added) {
  constexpr std::size_t kMax = std::numeric_limits<std::uint16_t>::max();
  std::vector<NameRecord> records = t.records;
  std::string storage(t.storage);
  for (auto& a : added) {
    // Checked before each append so every alias starts at an offset a 16-bit field can hold.
    if (storage.size() > kMax) return std::nullopt;
    a.record.offset = storage.size();
    storage += a.text;
    records.push_back(a.record);
  }
  // The header, records and raw language tags come before the storage, so this is where the
  // storage starts.
  const std::size_t storage_offset = 6 + records.size() * 12 + t.lang_tags.size();
  if (records.size() > kMax || storage_offset > kMax) return std::nullopt;
  // Records are ordered by platform, encoding, language and name ID as the format expects; stable
  // sorting keeps the file's order among equal keys.
  std::stable_sort(records.begin(), records.end(), [](const NameRecord& a, const NameRecord& b) {
    return std::tie(a.platform, a.encoding, a.language, a.name_id) <
           std::tie(b.platform, b.encoding, b.language, b.name_id);
  });
  std::string out;
  put16(out, t.version);
  put16(out, records.size());
  put16(out, storage_offset);
  for (const auto& r : records) {
    for (std::size_t field : {std::size_t{r.platform}, std::size_t{r.encoding},
                              std::size_t{r.language}, std::size_t{r.name_id}, r.length, r.offset})
      put16(out, field);
  }
  out += t.lang_tags;
  out += storage;
  return out;
}

// Where each face's table directory starts: one at 0 for a single font, the header's list for a
// collection.
std::optional<std::vector<std::size_t>> face_directories(std::string_view bytes) {
  if (bytes.size() < 12) return std::nullopt;
  const std::uint32_t tag = be32(bytes, 0);
  if (tag == kCollectionTag) {
    // The face count sits at byte 8 and the 4-byte directory offsets follow from byte 12;
    // name_entry bounds each offset.
    const std::size_t faces = be32(bytes, 8);
    if (!fits(bytes, 12, faces * 4)) return std::nullopt;
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < faces; ++i) out.push_back(be32(bytes, 12 + 4 * i));
    return out;
  }
  if (std::find(kSingleFontTags.begin(), kSingleFontTags.end(), tag) == kSingleFontTags.end())
    return std::nullopt;
  return std::vector<std::size_t>{0};
}

// The position of the directory entry of the face's name table.
std::optional<std::size_t> name_entry(std::string_view bytes, std::size_t directory) {
  if (!fits(bytes, directory, 12)) return std::nullopt;
  // A directory has a 12-byte header with its table count at byte 4, then 16-byte entries that
  // start with their tag.
  const std::size_t tables = be16(bytes, directory + 4);
  if (!fits(bytes, directory + 12, tables * 16)) return std::nullopt;
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t entry = directory + 12 + 16 * i;
    if (be32(bytes, entry) == kNameTag) return entry;
  }
  return std::nullopt;
}

struct TableEntry {
  std::uint32_t checksum = 0, offset = 0, length = 0;
};

void point_entry_at(std::string& bytes, std::size_t entry, const TableEntry& table) {
  set32(bytes, entry + 4, table.checksum);
  set32(bytes, entry + 8, table.offset);
  set32(bytes, entry + 12, table.length);
}

}  // namespace

std::optional<std::string> with_typographic_family_alias(std::string_view font_bytes) {
  auto directories = face_directories(font_bytes);
  if (!directories) return std::nullopt;
  // The copy only grows: new tables are appended, and existing bytes change only in repointed
  // table entries.
  std::string out(font_bytes);
  // Faces of a collection may share one name table; they share its new copy too.
  std::map<std::size_t, TableEntry> rewritten;
  for (std::size_t directory : *directories) {
    auto entry = name_entry(font_bytes, directory);
    if (!entry) continue;
    // Read from the input, not the copy, so a table already repointed for an earlier face is still
    // found under its old offset.
    const std::size_t offset = be32(font_bytes, *entry + 8);
    const std::size_t length = be32(font_bytes, *entry + 12);
    // A face sharing an already rewritten table gets the same entry values without building a
    // second copy.
    if (auto done = rewritten.find(offset); done != rewritten.end()) {
      point_entry_at(out, *entry, done->second);
      continue;
    }
    if (!fits(font_bytes, offset, length)) continue;
    auto table = read_name_table(font_bytes.substr(offset, length));
    if (!table) continue;
    std::vector<Alias> added = missing_aliases(*table);
    if (added.empty()) continue;
    auto bytes = write_name_table(*table, std::move(added));
    if (!bytes) continue;
    pad4(out);
    // Table offsets and lengths are 32-bit fields, so a result that would outgrow them is refused
    // as a whole.
    if (out.size() + bytes->size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    // The font-wide checksum in "head" is left as it was: the renderer never checks it.
    TableEntry moved{table_checksum(*bytes), static_cast<std::uint32_t>(out.size()),
                     static_cast<std::uint32_t>(bytes->size())};
    out += *bytes;
    pad4(out);
    point_entry_at(out, *entry, moved);
    rewritten[offset] = moved;
  }
  // None when no face changed, so a caller keeps the font it has.
  if (rewritten.empty()) return std::nullopt;
  return out;
}

}  // namespace morvale
