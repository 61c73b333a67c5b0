#pragma once
// What the page may ask of the host's plugins: the allow-list of plugin commands for the window
// "main" and the file-system scope. The program's own commands are not governed by these tables.
// Plain constant data and pure decisions; safe from any thread.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace morvale::config {

// The granted plugin commands, each keyed "plugin:{plugin}|{command}", all for window "main".
std::span<const std::string_view> granted_commands();

// True when the page in the given window may call the plugin command (exact key match).
bool is_command_allowed(std::string_view key, std::string_view window_label);

// The file-system scope's allow patterns in order; nothing is denied.
std::span<const std::string_view> fs_scope_patterns();

// The folders the scope variables stand for. An empty path means the folder is unknown, and a
// pattern naming it matches nothing.
struct ScopeFolders {
  std::filesystem::path home;
  std::filesystem::path desktop;
  std::filesystem::path document;
  std::filesystem::path download;
  std::filesystem::path video;
  std::filesystem::path app_cache;  // the program's own cache folder (thumbnails)
};

// True when the absolute path lies inside one of the scope patterns. The path is normalised
// lexically first, so "/tmp/../etc/passwd" is judged as "/etc/passwd"; a relative path is refused.
bool is_path_in_scope(const std::filesystem::path& path, const ScopeFolders& folders);

}  // namespace morvale::config
