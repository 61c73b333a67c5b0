#pragma once
// Well-known folders and the process environment. Safe from any thread as long as nothing
// changes the environment at the same time (the program never does; tests do so only between
// calls).

#include <filesystem>
#include <optional>
#include <string>

#include "model/result.hpp"

namespace morvale::platform {

// The value of an environment variable; none when unset or empty.
std::optional<std::string> env_var(const char* name);

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share (HOME, or the user's entry
// in the password database); none when no home can be found.
std::optional<std::filesystem::path> xdg_data_home();

// $XDG_CACHE_HOME when it is an absolute path, else ~/.cache; none when no home can be found.
// Unlike the temporary folder it is the user's own and survives a restart.
std::optional<std::filesystem::path> xdg_cache_home();

// Creates the folder and every missing folder above it owner-only (mode 0700), as the
// base-directory rules ask. The folder itself must end up a real folder (not a link) owned by
// this user; an existing one that others may enter is narrowed to 0700. Failure: the system's
// text, or "not a folder of this user's own: {path}".
Status create_private_directories(const std::filesystem::path& path);

// The system's temporary folder ($TMPDIR, else /tmp), which must be an existing folder.
Result<std::filesystem::path> temp_dir();

}  // namespace morvale::platform
