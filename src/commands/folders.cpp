#include "commands/folders.hpp"

#include "config/app_config.hpp"
#include "platform/dirs.hpp"
#include "platform/process.hpp"

namespace morvale {

std::optional<std::filesystem::path> app_cache_dir() {
  auto cache = platform::xdg_cache_home();
  if (!cache) return std::nullopt;
  return *cache / std::string(config::identifier);
}

Result<std::filesystem::path> private_cache_folder(const std::string& name) {
  auto base = app_cache_dir();
  if (!base) return fail("the user's cache folder is unknown (no home folder)");
  auto dir = *base / name;
  if (auto st = platform::create_private_directories(dir); !st) return std::move(st).take_error();
  return dir;
}

Result<std::string> get_thumbnail_dir() {
  auto dir = private_cache_folder("thumbnails");
  if (!dir) return fail("Failed to create thumbnail directory: " + dir.error());
  return platform::lossy_utf8(dir->string());
}

}  // namespace morvale
