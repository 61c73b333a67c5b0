/*
 * Locates the program's folders under the XDG cache and data bases, leaving creation and ownership
 * checks to platform::open_private_folder and passing its failures on as Result text. Only
 * app_cache_dir works out a path without touching the disk.
 */
#include "commands/folders.hpp"

#include "config/app_config.hpp"
#include "model/utf8.hpp"
#include "platform/dirs.hpp"

namespace morvale {

// Only joins the identifier to the cache base; the folder is neither created nor checked here.
std::optional<std::filesystem::path> app_cache_dir() {
  auto cache = platform::xdg_cache_home();
  if (!cache) return std::nullopt;
  return *cache / std::string(config::identifier);
}

Result<platform::OpenFolder> open_cache_folder(const std::string& name) {
  auto cache = platform::xdg_cache_home();
  if (!cache) return fail("the user's cache folder is unknown (no home folder)");
  return platform::open_private_folder(*cache, {std::string(config::identifier), name});
}

Result<std::filesystem::path> private_cache_folder(const std::string& name) {
  auto folder = open_cache_folder(name);
  if (!folder) return std::move(folder).take_error();
  return folder->path();
}

// The data folder is opened before the cache base is looked up, so a failure there answers without
// trying the cache. The cache entry is the program's cache folder itself, one level above
// thumbnails.
Result<WebViewFolders> web_view_folders() {
  const std::string id(config::identifier);
  auto data_home = platform::xdg_data_home();
  if (!data_home) return fail("the user's data folder is unknown (no home folder)");
  auto data = platform::open_private_folder(*data_home, {id, "webview"});
  if (!data) return std::move(data).take_error();
  auto cache_home = platform::xdg_cache_home();
  if (!cache_home) return fail("the user's cache folder is unknown (no home folder)");
  auto cache = platform::open_private_folder(*cache_home, {id});
  if (!cache) return std::move(cache).take_error();
  return WebViewFolders{data->path(), cache->path()};
}

// For example, "clip.mp4" and "..." pass, while "", "..", "a/b" and a name holding NUL fail.
bool is_plain_file_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// The folder is created when missing, so each call may touch the disk. Its path goes through
// utf8::lossy before it is returned.
Result<std::string> get_thumbnail_dir() {
  auto dir = private_cache_folder("thumbnails");
  if (!dir) return fail("Failed to create thumbnail directory: " + dir.error());
  return utf8::lossy(dir->string());
}

}  // namespace morvale
