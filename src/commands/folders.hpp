#pragma once
// The program's own folders in the user's cache folder ($XDG_CACHE_HOME/com.tallowick.morvale):
// "thumbnails" for the clip thumbnails the page asks for, and "demo_output" for the demo's
// renders. They are the user's own and owner-only, never fixed names in the shared temporary
// folder, where another user could create them first (or a link by that name) and so read,
// block or redirect what the program writes. Safe from any thread.

#include <filesystem>
#include <optional>
#include <string>

#include "model/result.hpp"
#include "platform/dirs.hpp"

namespace morvale {

// $XDG_CACHE_HOME/com.tallowick.morvale; none when the user's home cannot be found.
std::optional<std::filesystem::path> app_cache_dir();

// The named sub-folder of app_cache_dir(), opened with every level from the user's cache folder
// down checked and created owner-only when missing (platform::open_private_folder). Failure:
// the system's text, "not a folder of this user's own: {path}", or a text saying the cache
// folder is unknown.
Result<platform::OpenFolder> open_cache_folder(const std::string& name);

// The same, answering the folder's path.
Result<std::filesystem::path> private_cache_folder(const std::string& name);

// Where the web view keeps what it stores: `data` is $XDG_DATA_HOME/com.tallowick.morvale/webview,
// `cache` the program's cache folder (app_cache_dir()), each opened with every level checked as
// open_private_folder does. Failure: its text, or a text saying the data or cache folder is
// unknown; the web view then keeps everything in memory.
struct WebViewFolders {
  std::filesystem::path data;
  std::filesystem::path cache;
};
Result<WebViewFolders> web_view_folders();

// A name that stays inside the folder it is joined to: not empty, not "." or "..", without a
// separator or a NUL character.
bool is_plain_file_name(const std::string& name);

// The command body: the thumbnail folder's path as text; failure
// "Failed to create thumbnail directory: {}".
Result<std::string> get_thumbnail_dir();

}  // namespace morvale
