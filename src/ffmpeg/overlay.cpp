#include "ffmpeg/overlay.hpp"

#include <optional>
#include <string_view>
#include <unordered_set>

#include "ffmpeg/font_alias.hpp"
#include "model/utf8.hpp"
#include "platform/file_copy.hpp"
#include "platform/file_io.hpp"
#include "platform/log.hpp"
#include "platform/os_error.hpp"
#include "platform/process.hpp"
#include "platform/random.hpp"

namespace morvale {
namespace fs = std::filesystem;

namespace {

constexpr const char* kLogTarget = "app_lib::ffmpeg::overlay";

std::string path_text(const fs::path& p) {
  return utf8::lossy(p.native());
}

// The last real component of a path; none for a path that ends in ".." or is only a root.
std::optional<std::string> file_name_of(const fs::path& p) {
  std::optional<std::string> name;
  for (const auto& part : p.relative_path()) {
    const std::string& s = part.native();
    if (s.empty() || s == ".") continue;
    name = s;
  }
  if (!name || *name == "..") return std::nullopt;
  return name;
}

// The lower-cased text after the last "." of the file name; none when the only "." leads.
std::optional<std::string> lower_extension(const std::string& file_name) {
  auto dot = file_name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  std::string ext = file_name.substr(dot + 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return ext;
}

void remove_quietly(const fs::path& dir) {
  std::error_code ignored;
  fs::remove_all(dir, ignored);
}

// The scan reads no font above this size either; a larger copy is left as it is.
constexpr std::uintmax_t kLargestAliasedFont = 80u * 1024 * 1024;

// Copies one font into the work folder. When a face's typographic family is not one of its legacy
// families, the copy gets it as one more, so the renderer finds a family's extra weights (Medium)
// under the family name the script writes. Answers the cause of a failure.
Status copy_font(const fs::path& source, const fs::path& target) {
  if (auto clean = platform::refuse_nul(source.native()); !clean) return clean;
  if (auto copied = platform::copy_file(source, target); !copied) return copied;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(target, ec);
  if (ec || size > kLargestAliasedFont) return success();
  auto bytes = platform::read_file(target);
  if (!bytes) return std::move(bytes).take_error();
  auto aliased = with_typographic_family_alias(*bytes);
  if (!aliased) return success();
  return platform::write_file(target, *aliased);
}

// Installed fonts are a nicety: one that vanished since the scan must not stop the run.
void copy_installed_fonts(const std::vector<fs::path>& installed, const fs::path& fonts) {
  for (std::size_t i = 0; i < installed.size(); ++i) {
    const fs::path& source = installed[i];
    auto name = file_name_of(source);
    if (!name) continue;
    std::string target = "sys" + std::to_string(i) + "_" + utf8::lossy(*name);
    if (auto copied = copy_font(source, fonts / target); !copied) {
      log::logger(kLogTarget)
          ->warn("Skipping installed font {}: {}", path_text(source), copied.error());
    }
  }
}

// Copies the shipped ttf/otf files (top level only) and answers how many were copied.
Result<int> copy_shipped_fonts(const fs::path& shipped, const fs::path& fonts) {
  std::error_code ec;
  fs::directory_iterator it(shipped, ec);
  if (ec) {
    return fail("Overlay fonts not found at " + path_text(shipped) + ": " +
                platform::os_error_text(ec));
  }
  int copied = 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path& source = it->path();
    auto name = file_name_of(source);
    if (!name) continue;
    auto ext = lower_extension(*name);
    if (!ext || (*ext != "ttf" && *ext != "otf")) continue;
    if (auto done = copy_font(source, fonts / *name); !done)
      return fail(font_copy_error(source, done.error()));
    ++copied;
  }
  return copied;
}

Result<fs::path> new_work_dir_path() {
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) return fail("Failed to create overlay work dir: " + platform::os_error_text(ec));
  auto uuid = platform::random_uuid_v4();
  if (!uuid) return fail("Failed to create overlay work dir: " + uuid.error());
  return temp / ("morvale_overlays_" + *uuid);
}

}  // namespace

fs::path overlay_fonts_dir(const AppHandle& app) {
  if (auto resources = app.resource_dir()) {
    fs::path fonts = *resources / "fonts";
    std::error_code ec;
    if (fs::exists(fonts, ec)) return fonts;
  }
  return fs::path(MORVALE_SOURCE_DIR) / "fonts";
}

std::vector<fs::path> collect_installed_font_files(const std::vector<TextVariant>& variants) {
  std::vector<fs::path> out;
  std::unordered_set<std::string> seen;
  for (const auto& variant : variants) {
    for (const auto& layer : variant.layers) {
      if (layer.font != OverlayFont::system || !layer.system_font) continue;
      for (const auto& file : layer.system_font->files) {
        if (seen.insert(file).second) out.emplace_back(file);
      }
    }
  }
  return out;
}

FontFileSet variant_font_files(const GenerateConfig& config) {
  FontFileSet files;
  auto gather = [&files](const std::vector<TextVariant>& variants) {
    for (auto& path : collect_installed_font_files(variants)) files.insert(std::move(path));
  };
  for (const auto& section : config.sections) {
    gather(section.text_variants);
    for (const auto& clip : section.clips) gather(clip.text_variants);
  }
  return files;
}

std::string font_copy_error(const fs::path& source, const std::error_code& ec) {
  return font_copy_error(source, platform::os_error_text(ec));
}

std::string font_copy_error(const fs::path& source, const std::string& cause) {
  return "Failed to copy font " + path_text(source) + ": " + cause;
}

Result<fs::path> prepare_overlay_dir(const fs::path& shipped_fonts_dir,
                                     const std::vector<fs::path>& installed_fonts) {
  auto work = new_work_dir_path();
  if (!work) return std::move(work).take_error();
  const fs::path fonts = *work / "fonts";
  // The folder lies in the shared temporary folder and holds the run's texts and the user's
  // fonts: it is the user's alone, and one already there is not this run's.
  std::error_code ec;
  if (!fs::create_directory(*work, ec) && !ec) ec = std::make_error_code(std::errc::file_exists);
  if (ec) return fail("Failed to create overlay work dir: " + platform::os_error_text(ec));
  fs::permissions(*work, fs::perms::owner_all, ec);
  if (!ec) fs::create_directory(fonts, ec);
  if (ec) {
    remove_quietly(*work);
    return fail("Failed to create overlay work dir: " + platform::os_error_text(ec));
  }
  copy_installed_fonts(installed_fonts, fonts);
  auto copied = copy_shipped_fonts(shipped_fonts_dir, fonts);
  if (!copied) {
    remove_quietly(*work);
    return std::move(copied).take_error();
  }
  if (*copied == 0) {
    remove_quietly(*work);
    return fail("No overlay fonts found in " + path_text(shipped_fonts_dir));
  }
  return *work;
}

Result<std::string> write_overlay_script(const fs::path& work_dir, const std::string& stem,
                                         const std::vector<TextLayer>& layers, std::uint32_t width,
                                         std::uint32_t height) {
  std::string file_name = stem + ".ass";
  auto written =
      platform::write_file(work_dir / file_name, overlay_script_text(layers, width, height));
  if (!written) return fail("Failed to write overlay script: " + written.error());
  return file_name;
}

}  // namespace morvale
