#include "config/app_config.hpp"

namespace morvale::config {
namespace {

// A rounded orange tile with a light "M" stroke pattern, drawn once from constants.
constexpr bool in_rounded_tile(int x, int y) {
  constexpr int r = 7;
  auto corner = [](int d) { return d < r ? r - d : 0; };
  int dx = corner(x < 16 ? x : 31 - x);
  int dy = corner(y < 16 ? y : 31 - y);
  return dx * dx + dy * dy <= r * r;
}

constexpr bool in_letter(int x, int y) {
  if (y < 9 || y > 23) return false;
  if ((x >= 8 && x <= 10) || (x >= 21 && x <= 23)) return true;
  int t = y - 9;  // the two diagonals meet in the middle
  return t <= 8 && (x == 10 + t / 1 - t / 2 || x == 21 - t + t / 2);
}

constexpr IconPixels draw_icon() {
  IconPixels px{};
  for (int y = 0; y < icon_size; ++y) {
    for (int x = 0; x < icon_size; ++x) {
      auto* p = &px[static_cast<std::size_t>((y * icon_size + x) * 4)];
      if (!in_rounded_tile(x, y)) continue;  // transparent outside the tile
      bool letter = in_letter(x, y);
      p[0] = letter ? 0xfa : 0xe8;
      p[1] = letter ? 0xf4 : 0x7b;
      p[2] = letter ? 0xee : 0x35;
      p[3] = 0xff;
    }
  }
  return px;
}

constexpr IconPixels icon_pixels = draw_icon();

}  // namespace

const IconPixels& default_window_icon() {
  return icon_pixels;
}

}  // namespace morvale::config
