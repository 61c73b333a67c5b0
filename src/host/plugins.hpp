#pragma once
// The plugin commands the page may call ("plugin:dialog|open", "plugin:shell|open",
// "plugin:fs|exists", ...), each checked against the allow-list of its window before it runs.
// Arguments and answers are those of the bridge (see host/bridge.hpp).

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <string_view>

#include "config/permissions.hpp"
#include "dispatcher.hpp"
#include "model/json.hpp"
#include "model/result.hpp"

namespace morvale::host {

// The plugins a build of the application registers.
enum class Plugin { dialog, shell, fs };

// The plugin a command key belongs to; none for plugins this host does not provide.
std::optional<Plugin> plugin_of(std::string_view key);

// True for names of the form "plugin:{plugin}|{command}". Any thread.
bool is_plugin_command(std::string_view name);

// The refusal text when the window may not call the command, none when it may. Any thread.
std::optional<std::string> plugin_refusal(std::string_view key, std::string_view window_label);

// True for the addresses shell open hands to the default handler: http, https and mailto.
bool is_openable_url(std::string_view url);

// The user's folders that the file-system scope names, from the XDG user directories. Any thread.
config::ScopeFolders user_scope_folders();

// The answer of fs exists: whether the path exists, "forbidden path: {path}" outside the
// scope, or "Failed to check whether the path exists: the path contains a NUL character".
// Any thread.
Result<bool> fs_exists(const std::string& path, const config::ScopeFolders& folders);

// Runs an allowed plugin command for the window and answers through respond, at once or when
// its dialog closes (dialogs do not block the event loop). GTK thread only.
void run_plugin_command(GtkWindow* parent, const CommandCall& call, Responder respond);

// Checks the allow-list, then runs the command; a refused call is answered before anything runs.
// GTK thread only.
// `provided` tells whether the command's plugin was registered. GTK thread only.
void handle_plugin_call(GtkWindow* parent, std::string_view window_label, bool provided,
                        const CommandCall& call, Responder respond);

}  // namespace morvale::host
