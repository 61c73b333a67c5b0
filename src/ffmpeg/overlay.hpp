#pragma once
// The overlay work folder of a generation run and the ASS scripts that burn text into renders.
//
// A run with text variants calls prepare_overlay_dir once, then write_overlay_script once per
// distinct pick, then renders with the work folder as ffmpeg's current folder and
// "fontsdir=fonts". All functions run on the run's own thread, one after another; nothing here is
// shared, and each run's folder has a random name of its own.

#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "app.hpp"
#include "model/records.hpp"
#include "model/result.hpp"

namespace morvale {

// The shipped overlay fonts: the resource folder's "fonts" when it resolves and exists, otherwise
// the build-time source folder's "fonts". Never fails; the folder is only read later.
std::filesystem::path overlay_fonts_dir(const AppHandle& app);

// The installed font files named by layers with font `system` and a system_font: in variant and
// layer order, each path text once (first occurrence wins).
std::vector<std::filesystem::path> collect_installed_font_files(
    const std::vector<TextVariant>& variants);

// The installed font files of a whole run: every section's and every clip's variants. Ordered by
// path components (equal paths once); the order numbers the "sys{i}_{name}" copies.
using FontFileSet = std::set<std::filesystem::path>;
FontFileSet variant_font_files(const GenerateConfig& config);

// Makes "<temp>/morvale_overlays_<uuid v4>/fonts", copies the installed fonts (a failed copy only
// logs "Skipping installed font {}: {}" under app_lib::ffmpeg::overlay) and the shipped ttf/otf
// fonts. Copies of faces whose typographic family is not one of their legacy families also answer
// to that family (font_alias.hpp), so "Inter" at \b500 draws the Medium face. Answers the work
// folder. Every failure removes the work folder before answering:
// "Failed to create overlay work dir: {}", "Overlay fonts not found at {}: {}",
// "Failed to copy font {}: {}", "No overlay fonts found in {}".
Result<std::filesystem::path> prepare_overlay_dir(
    const std::filesystem::path& shipped_fonts_dir,
    const std::vector<std::filesystem::path>& installed_fonts);

// "Failed to copy font {source}: {io error}".
std::string font_copy_error(const std::filesystem::path& source, const std::error_code& ec);
std::string font_copy_error(const std::filesystem::path& source, const std::string& cause);

// The script text for one pick's layers (clip variant's first, then the section variant's) at the
// target size. Exposed so that the exact text can be checked without a file.
std::string overlay_script_text(const std::vector<TextLayer>& layers, std::uint32_t width,
                                std::uint32_t height);

// Writes "<work_dir>/<stem>.ass" (replacing an existing file) in one operation and answers the bare
// file name "<stem>.ass"; failure: "Failed to write overlay script: {}".
Result<std::string> write_overlay_script(const std::filesystem::path& work_dir,
                                         const std::string& stem,
                                         const std::vector<TextLayer>& layers, std::uint32_t width,
                                         std::uint32_t height);

}  // namespace morvale
