/*
 * Decides which of the host's plugin commands the page in a window may call, and which absolute
 * paths the file-system plugin may touch, using two constant tables. is_command_allowed checks the
 * window label and then looks the key up in the granted list. is_path_in_scope normalises the path
 * and tries each scope pattern in order: pattern_root turns the pattern's prefix into a folder,
 * and is_within tests whether the path lies inside it. Nothing keeps state, and the tables live
 * for the whole program, so the returned spans never dangle.
 */
#include "config/permissions.hpp"

#include <algorithm>
#include <array>

namespace morvale::config {
namespace {

// clang-format off
constexpr std::array<std::string_view, 106> granted = {
  // app: the core default set
  "plugin:app|bundle_type", "plugin:app|identifier", "plugin:app|name",
  "plugin:app|register_listener", "plugin:app|remove_listener", "plugin:app|version",
  "plugin:app|app_framework_version",
  // dialog: the dialog plugin's default set
  "plugin:dialog|ask", "plugin:dialog|confirm", "plugin:dialog|message", "plugin:dialog|open",
  "plugin:dialog|save",
  // event
  "plugin:event|emit", "plugin:event|emit_to", "plugin:event|listen", "plugin:event|unlisten",
  // fs: the application's own folders plus exists, mkdir, read and write
  "plugin:fs|exists", "plugin:fs|mkdir", "plugin:fs|read", "plugin:fs|read_dir",
  "plugin:fs|read_file", "plugin:fs|read_text_file", "plugin:fs|read_text_file_lines",
  "plugin:fs|read_text_file_lines_next", "plugin:fs|scope-app-index",
  "plugin:fs|scope-app-recursive", "plugin:fs|write",
  // image
  "plugin:image|from_bytes", "plugin:image|from_path", "plugin:image|new", "plugin:image|rgba",
  "plugin:image|size",
  // menu
  "plugin:menu|append", "plugin:menu|create_default", "plugin:menu|get", "plugin:menu|insert",
  "plugin:menu|is_checked", "plugin:menu|is_enabled", "plugin:menu|items", "plugin:menu|new",
  "plugin:menu|popup", "plugin:menu|prepend", "plugin:menu|remove", "plugin:menu|remove_at",
  "plugin:menu|set_accelerator", "plugin:menu|set_as_app_menu",
  "plugin:menu|set_as_help_menu_for_nsapp", "plugin:menu|set_as_window_menu",
  "plugin:menu|set_as_windows_menu_for_nsapp", "plugin:menu|set_checked",
  "plugin:menu|set_enabled", "plugin:menu|set_icon", "plugin:menu|set_text", "plugin:menu|text",
  // path
  "plugin:path|basename", "plugin:path|dirname", "plugin:path|extname", "plugin:path|is_absolute",
  "plugin:path|join", "plugin:path|normalize", "plugin:path|resolve",
  "plugin:path|resolve_directory",
  // resources
  "plugin:resources|close",
  // shell
  "plugin:shell|execute", "plugin:shell|open",
  // tray
  "plugin:tray|get_by_id", "plugin:tray|new", "plugin:tray|remove_by_id", "plugin:tray|set_icon",
  "plugin:tray|set_icon_as_template", "plugin:tray|set_menu",
  "plugin:tray|set_show_menu_on_left_click", "plugin:tray|set_temp_dir_path",
  "plugin:tray|set_title", "plugin:tray|set_tooltip", "plugin:tray|set_visible",
  // webview
  "plugin:webview|get_all_webviews", "plugin:webview|internal_toggle_devtools",
  "plugin:webview|webview_position", "plugin:webview|webview_size",
  // window
  "plugin:window|available_monitors", "plugin:window|current_monitor",
  "plugin:window|cursor_position", "plugin:window|get_all_windows", "plugin:window|inner_position",
  "plugin:window|inner_size", "plugin:window|internal_toggle_maximize",
  "plugin:window|is_always_on_top", "plugin:window|is_closable", "plugin:window|is_decorated",
  "plugin:window|is_enabled", "plugin:window|is_focused", "plugin:window|is_fullscreen",
  "plugin:window|is_maximizable", "plugin:window|is_maximized", "plugin:window|is_minimizable",
  "plugin:window|is_minimized", "plugin:window|is_resizable", "plugin:window|is_visible",
  "plugin:window|monitor_from_point", "plugin:window|outer_position", "plugin:window|outer_size",
  "plugin:window|primary_monitor", "plugin:window|scale_factor", "plugin:window|theme",
  "plugin:window|title",
};
// clang-format on

// $APPCACHE holds the thumbnail folder, which may lie outside the home folder.
constexpr std::array<std::string_view, 7> scope_patterns = {
    "$HOME/**",  "$DESKTOP/**", "$DOCUMENT/**", "$DOWNLOAD/**",
    "$VIDEO/**", "/tmp/**",     "$APPCACHE/**",
};

// The folder a pattern's prefix stands for; empty when unknown.
std::filesystem::path pattern_root(std::string_view pattern, const ScopeFolders& f) {
  std::string_view root = pattern.substr(0, pattern.size() - 3);  // without "/**"
  if (root == "$HOME") return f.home;
  if (root == "$DESKTOP") return f.desktop;
  if (root == "$DOCUMENT") return f.document;
  if (root == "$DOWNLOAD") return f.download;
  if (root == "$VIDEO") return f.video;
  if (root == "$APPCACHE") return f.app_cache;
  return std::filesystem::path(root);
}

// "{root}/**" holds the root itself and everything below it.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& root) {
  // An empty or relative root matches nothing, which is how an unknown folder shuts off its
  // pattern.
  if (root.empty() || !root.is_absolute()) return false;
  auto base = root.lexically_normal();
  // Brings a root written with a trailing separator, such as "/home/u/", down to "/home/u", while
  // the file-system root "/" stays as it is.
  if (base.has_filename() == false && base != base.root_path()) base = base.parent_path();
  // For example, "/home/u/clips/a.mp4" against "/home/u" gives "clips/a.mp4", which is inside.
  // "/home/uv/x" gives "../uv/x", which is outside, so a shared text prefix does not count. The
  // root itself gives ".", which is inside.
  auto rel = path.lexically_relative(base);
  // An empty result means no relative path could be formed between the two, as with differing root
  // names, and it counts as outside.
  if (rel.empty()) return false;
  auto first = *rel.begin();
  return first != "..";
}

}  // namespace

std::span<const std::string_view> granted_commands() {
  return granted;
}

bool is_command_allowed(std::string_view key, std::string_view window_label) {
  // Only the window labelled "main" is granted anything; every other label is refused before the
  // list is searched.
  if (window_label != "main") return false;
  // A linear, case-sensitive search over the 106 keys. A key must equal a whole entry, so a prefix
  // of one is refused.
  return std::find(granted.begin(), granted.end(), key) != granted.end();
}

std::span<const std::string_view> fs_scope_patterns() {
  return scope_patterns;
}

bool is_path_in_scope(const std::filesystem::path& path, const ScopeFolders& folders) {
  // A relative path has no fixed place to compare against the absolute roots, so it is refused
  // outright.
  if (!path.is_absolute()) return false;
  // Purely textual: ".." steps are folded away before the comparison, and nothing on disk is
  // consulted.
  auto normal = path.lexically_normal();
  for (auto pattern : scope_patterns) {
    // Patterns are tried in table order and the first one that contains the path settles it. Since
    // no pattern denies, the order never changes the answer.
    if (is_within(normal, pattern_root(pattern, folders))) return true;
  }
  return false;
}

}  // namespace morvale::config
