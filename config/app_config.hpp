#pragma once
// The program's identity and its one window: constants compiled in, no settings file.

#include <array>
#include <cstdint>
#include <string_view>

namespace morvale::config {

inline constexpr std::string_view product_name = "Morvale";
inline constexpr std::string_view version = "0.5.0";
inline constexpr std::string_view identifier = "com.tallowick.morvale";
inline constexpr std::string_view description = "Morvale \u2014 modular video ad generator";
inline constexpr std::string_view authors = "you";

struct SemanticVersion {
  int major = 0;
  int minor = 0;
  int patch = 0;
};
inline constexpr SemanticVersion semantic_version{0, 5, 0};

struct WindowConfig {
  std::string_view label;
  std::string_view start_page;  // served from the embedded files
  std::string_view title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  // The page's theme background (its `--background`), "#rrggbb": the window and the web view
  // paint it from their first frame, so no light toolkit or browser default shows before the page.
  std::string_view background;
};

inline constexpr WindowConfig main_window{"main", "index.html", product_name, 1200,
                                          800,    900,          600,          "#0b0b0c"};

// The default window icon: 32 x 32 pixels, 8-bit RGBA, uncompressed.
inline constexpr int icon_size = 32;
using IconPixels = std::array<std::uint8_t, icon_size * icon_size * 4>;
const IconPixels& default_window_icon();

}  // namespace morvale::config
