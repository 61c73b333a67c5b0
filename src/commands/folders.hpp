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

namespace morvale {

// $XDG_CACHE_HOME/com.tallowick.morvale; none when the user's home cannot be found.
std::optional<std::filesystem::path> app_cache_dir();

// The named sub-folder of app_cache_dir(), created owner-only when missing. Failure: the
// system's text, or a text saying the cache folder is unknown.
Result<std::filesystem::path> private_cache_folder(const std::string& name);

// The command body: the thumbnail folder's path as text; failure
// "Failed to create thumbnail directory: {}".
Result<std::string> get_thumbnail_dir();

}  // namespace morvale
