#include "ffmpeg/mp4_index.hpp"

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "ffmpeg/media_tools.hpp"
#include "platform/file_io.hpp"

namespace morvale {

namespace {

// A render's index holds a few tables per frame: far below this even for long videos.
constexpr std::uint64_t kMaxIndexBytes = 64ull << 20;
constexpr int kMaxTopLevelBoxes = 64;
// ffmpeg's MP4 reader refuses a file with a box inside more than nine others (the index being
// the first): the probe then fails, and so the file is left to it.
constexpr int kMaxBoxLevel = 10;

std::uint64_t big_endian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < width; ++i)
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

struct Box {
  std::string_view type;
  std::string_view payload;
};

// How much a box takes, its header included, and how long that header is.
struct BoxExtent {
  std::uint64_t size;
  std::uint64_t header;
};

// The extent of the box whose first bytes (up to 16: the size, the type and a 64-bit size)
// are head, with room bytes left for it; none when it does not fit there. A size of 0 means
// "to the end".
std::optional<BoxExtent> box_extent(std::string_view head, std::uint64_t room) {
  if (head.size() < 8) return std::nullopt;
  BoxExtent box{big_endian(head, 0, 4), 8};
  if (box.size == 1) {
    if (head.size() < 16) return std::nullopt;
    box = {big_endian(head, 8, 8), 16};
  } else if (box.size == 0) {
    box.size = room;
  }
  if (box.size < box.header || box.size > room) return std::nullopt;
  return box;
}

// The boxes laid one after another in bytes; none when one of them does not fit.
std::optional<std::vector<Box>> boxes_in(std::string_view bytes) {
  std::vector<Box> boxes;
  std::size_t at = 0;
  while (at < bytes.size()) {
    auto box = box_extent(bytes.substr(at, 16), bytes.size() - at);
    if (!box) return std::nullopt;
    boxes.push_back(
        {bytes.substr(at + 4, 4), bytes.substr(at + box->header, box->size - box->header)});
    at += box->size;
  }
  return boxes;
}

// The payload of the only box of the type; none when there is none or more than one.
std::optional<std::string_view> only_box(std::string_view bytes, std::string_view type) {
  auto boxes = boxes_in(bytes);
  if (!boxes) return std::nullopt;
  std::optional<std::string_view> found;
  for (const auto& b : *boxes) {
    if (b.type != type) continue;
    if (found) return std::nullopt;
    found = b.payload;
  }
  return found;
}

// Where the boxes inside a box of the index start, for the boxes that hold others (after a
// version and flags, an entry count, or a sample entry's fixed fields); none for one of data.
std::optional<std::size_t> children_at(std::string_view type) {
  static constexpr std::pair<std::string_view, std::size_t> holders[] = {
      {"moov", 0}, {"trak", 0}, {"mdia", 0},  {"minf", 0}, {"stbl", 0}, {"dinf", 0},
      {"edts", 0}, {"udta", 0}, {"mvex", 0},  {"tref", 0}, {"ilst", 0}, {"meta", 4},
      {"dref", 8}, {"stsd", 8}, {"avc1", 78}, {"mp4a", 28}};
  for (const auto& [holder, at] : holders)
    if (holder == type) return at;
  return std::nullopt;
}

// Whether a box among bytes (boxes at level) or inside one of them lies deeper than the
// reader goes.
bool nested_too_deep(std::string_view bytes, int level) {
  auto boxes = boxes_in(bytes);
  if (!boxes || boxes->empty()) return false;
  if (level > kMaxBoxLevel) return true;
  for (const auto& b : *boxes) {
    auto at = children_at(b.type);
    if (at && b.payload.size() >= *at && nested_too_deep(b.payload.substr(*at), level + 1))
      return true;
  }
  return false;
}

// An H.264 picture track with frames and a size: what the probe calls the video stream.
bool is_picture_track(std::string_view trak) {
  auto mdia = only_box(trak, "mdia");
  auto hdlr = mdia ? only_box(*mdia, "hdlr") : std::nullopt;
  if (!hdlr || hdlr->size() < 12 || hdlr->substr(8, 4) != "vide") return false;
  auto minf = only_box(*mdia, "minf");
  auto stbl = minf ? only_box(*minf, "stbl") : std::nullopt;
  auto stsd = stbl ? only_box(*stbl, "stsd") : std::nullopt;
  auto stsz = stbl ? only_box(*stbl, "stsz") : std::nullopt;
  if (!stsd || !stsz || stsd->size() < 8 || stsz->size() < 12) return false;
  if (big_endian(*stsd, 4, 4) != 1) return false;
  auto entries = boxes_in(stsd->substr(8));
  if (!entries || entries->size() != 1 || entries->front().type != "avc1") return false;
  // A visual sample entry: 6 reserved bytes, a reference index, 16 bytes, then width, height.
  std::string_view entry = entries->front().payload;
  if (entry.size() < 28) return false;
  bool sized = big_endian(entry, 24, 2) > 0 && big_endian(entry, 26, 2) > 0;
  return sized && big_endian(*stsz, 8, 4) > 0;
}

}  // namespace

std::optional<double> probed_length(std::uint64_t ticks, std::uint32_t time_scale) {
  if (time_scale == 0) return std::nullopt;
  unsigned __int128 scaled = static_cast<unsigned __int128>(ticks) * 1000000u + time_scale / 2;
  unsigned __int128 micros = scaled / time_scale;
  // The tools print a length of zero as "N/A", which the probe does not read as a number.
  if (micros == 0 ||
      micros > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  char text[64];
  std::snprintf(text, sizeof text, "%f",
                static_cast<double>(static_cast<std::int64_t>(micros)) * (1.0 / 1000000.0));
  return parse_number(text);
}

std::optional<double> moov_length_with_picture(std::string_view moov) {
  auto boxes = boxes_in(moov);
  if (!boxes || nested_too_deep(moov, 2)) return std::nullopt;
  std::optional<std::string_view> mvhd;
  bool picture = false;
  for (const auto& b : *boxes) {
    if (b.type == "mvex") return std::nullopt;  // fragmented: the length lies elsewhere
    if (b.type == "mvhd") {
      if (mvhd) return std::nullopt;
      mvhd = b.payload;
    }
    if (b.type == "trak" && is_picture_track(b.payload)) picture = true;
  }
  if (!mvhd || !picture || mvhd->empty()) return std::nullopt;
  const std::size_t version = static_cast<unsigned char>((*mvhd)[0]);
  // Version 0: 4-byte times and duration; version 1: 8-byte ones. An all-ones duration is unknown.
  const std::size_t times = version == 1 ? 8 : 4;
  if (version > 1 || mvhd->size() < 4 + 2 * times + 4 + times) return std::nullopt;
  auto scale = static_cast<std::uint32_t>(big_endian(*mvhd, 4 + 2 * times, 4));
  // The reader takes the time scale as a signed number: from 2^31 on it uses another one.
  if (scale > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
    return std::nullopt;
  std::uint64_t duration = big_endian(*mvhd, 8 + 2 * times, times);
  if (duration == (times == 8 ? ~0ull : 0xffffffffull)) return std::nullopt;
  return probed_length(duration, scale);
}

std::optional<double> mp4_length_with_picture(const std::filesystem::path& file) {
  std::error_code ec;
  const std::uint64_t file_size = std::filesystem::file_size(file, ec);
  if (ec) return std::nullopt;
  std::optional<std::string> moov;
  std::uint64_t at = 0;
  for (int i = 0; at < file_size; ++i) {
    auto head = platform::read_file_part(file, at, 16);
    if (i == kMaxTopLevelBoxes || !head) return std::nullopt;
    auto box = box_extent(*head, file_size - at);
    if (!box) return std::nullopt;
    if (std::string_view(*head).substr(4, 4) == "moov") {
      const std::uint64_t length = box->size - box->header;
      if (moov || length > kMaxIndexBytes) return std::nullopt;
      auto payload = platform::read_file_part(file, at + box->header, length);
      if (!payload || payload->size() != length) return std::nullopt;
      moov = std::move(payload).value();
    }
    at += box->size;
  }
  return moov ? moov_length_with_picture(*moov) : std::nullopt;
}

}  // namespace morvale
