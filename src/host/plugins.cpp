/*
 * Carries out the dialog, shell and fs plugin commands for one window. handle_plugin_call first
 * checks the window's allow-list and whether the plugin was registered, then run_plugin_command
 * picks a handler by the exact command name. Dialogs are shown without blocking the event loop: a
 * heap request holding the responder rides along as signal data, and the response handler takes
 * ownership of it, answers and frees it. Shell open hands http, https and mailto addresses to the
 * default handler asynchronously. fs exists checks a path against the user's scope folders, both
 * as written and after following links.
 */
#include "host/plugins.hpp"

#include <filesystem>
#include <memory>
#include <vector>

#include "commands/folders.hpp"
#include "host/gobject.hpp"
#include "platform/file_io.hpp"

namespace morvale::host {
namespace {

// Null when the call carries no arguments; otherwise whatever find gives, which is also null when
// the arguments are not an object.
const json::Value* arg(const CommandCall& call, std::string_view key) {
  return call.args ? call.args->find(key) : nullptr;
}

// A key that is present but not a string reads as absent, so "title": 5 falls back to the default
// title just like a missing title.
std::optional<std::string> text_option(const CommandCall& call, std::string_view key) {
  const json::Value* v = arg(call, key);
  if (v == nullptr || !v->is_string()) return std::nullopt;
  return v->as_string();
}

// Only a JSON true counts: a missing key, the string "true" or the number 1 all read as false.
bool bool_option(const CommandCall& call, std::string_view key) {
  const json::Value* v = arg(call, key);
  return v != nullptr && v->is_bool() && v->as_bool();
}

// A required text argument, or the same texts the program's commands use for a missing key.
Result<std::string> required_text(const CommandCall& call, std::string_view key) {
  const json::Value* v = arg(call, key);
  // Both failures share this prefix. A missing "message" on "plugin:dialog|ask" gives "invalid
  // args `message` for command `plugin:dialog|ask`: command plugin:dialog|ask missing required key
  // message".
  std::string prefix = "invalid args `" + std::string(key) + "` for command `" + call.name + "`: ";
  if (v == nullptr)
    return fail(prefix + "command " + call.name + " missing required key " + std::string(key));
  if (!v->is_string()) return fail(prefix + "invalid type: expected a string");
  return v->as_string();
}

// --- dialogs ---

void add_filters(GtkFileChooser* chooser, const CommandCall& call) {
  // Each entry needs an "extensions" array or it is skipped; "name" is optional and becomes an
  // empty label. Non-string extensions are ignored one by one.
  const json::Value* filters = arg(call, "filters");
  if (filters == nullptr || !filters->is_array()) return;
  for (const auto& f : filters->as_array()) {
    const json::Value* name = f.find("name");
    const json::Value* extensions = f.find("extensions");
    if (extensions == nullptr || !extensions->is_array()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();  // floating; the chooser takes it
    gtk_file_filter_set_name(filter,
                             name != nullptr && name->is_string() ? name->as_string().c_str() : "");
    for (const auto& ext : extensions->as_array()) {
      if (!ext.is_string()) continue;
      // lower keeps the extension as given and upper is its ASCII upper-case form, so "png" adds
      // both "*.png" and "*.PNG".
      std::string lower = "*." + ext.as_string(), upper = lower;
      for (auto& c : upper) c = static_cast<char>(g_ascii_toupper(c));
      gtk_file_filter_add_pattern(filter, lower.c_str());
      gtk_file_filter_add_pattern(filter, upper.c_str());
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// Deleter for the list of chosen names: each name is freed with g_free, then the list itself.
void free_file_names(GSList* names) {
  g_slist_free_full(names, g_free);
}

// One choice answers a JSON string; multiple answers a JSON array of strings, such as
// ["/a/x.png","/a/y.png"].
std::string chooser_answer(GtkFileChooser* chooser, bool multiple) {
  if (!multiple) return json::string_literal(take_string(gtk_file_chooser_get_filename(chooser)));
  std::string out = "[";
  HandlePtr<GSList, free_file_names> files(gtk_file_chooser_get_filenames(chooser));
  for (GSList* it = files.get(); it != nullptr; it = it->next) {
    // Once anything follows "[" the size exceeds 1, so a comma goes before every element except
    // the first.
    if (out.size() > 1) out += ',';
    out += json::string_literal(static_cast<const char*>(it->data));
  }
  return out + "]";
}

// Per-dialog state handed to the "response" handler, which owns and deletes it.
struct ChooserRequest {
  Responder respond;
  bool multiple = false;
};

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // The handler takes ownership, so the request and its responder are released once the answer is
  // sent.
  std::unique_ptr<ChooserRequest> request(static_cast<ChooserRequest*>(data));
  GObjectPtr<GtkNativeDialog> made(dialog);  // the reference taken when the dialog was made
  // Only accept yields paths; cancel or closing the dialog answers JSON null as a success, not an
  // error.
  if (response == GTK_RESPONSE_ACCEPT) {
    request->respond(Answer{true, chooser_answer(GTK_FILE_CHOOSER(dialog), request->multiple)});
  } else {
    request->respond(Answer{true, "null"});
  }
}

// directory and multiple apply only to open. A save call with "directory": true still gets a save
// chooser titled "Save File".
void run_file_dialog(GtkWindow* parent, const CommandCall& call, bool save, Responder respond) {
  bool directory = !save && bool_option(call, "directory");
  bool multiple = !save && bool_option(call, "multiple");
  auto action =
      save ? GTK_FILE_CHOOSER_ACTION_SAVE
           : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
  auto title = text_option(call, "title")
                   .value_or(save ? "Save File" : (directory ? "Select Folder" : "Open File"));
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(title.c_str(), parent, action,
                                                             save ? "_Save" : "_Open", "_Cancel");
  auto* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  // Name filters are left off in folder mode, where they would only hide folders.
  if (!directory) add_filters(chooser, call);
  // Without a folder of its own, GTK opens on "Recent", where a folder cannot be picked and a
  // typed folder is ignored; the home folder is where people expect to start.
  bool folder_set = false;
  // An existing folder is opened directly; any other path opens its parent. For save, the last
  // part prefills the name, so "/home/u/Docs/report.txt" opens /home/u/Docs with "report.txt". A
  // bare "report.txt" has no parent, so the folder falls back to home.
  if (auto path = text_option(call, "defaultPath"); path && !path->empty()) {
    std::filesystem::path p(*path);
    bool is_folder = std::filesystem::is_directory(p);
    if (is_folder)
      folder_set = gtk_file_chooser_set_current_folder(chooser, p.c_str());
    else if (p.has_parent_path())
      folder_set = gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
    if (save && !is_folder) gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
  }
  // Reached when defaultPath is absent, empty, or GTK refused the folder it was given.
  if (!folder_set) gtk_file_chooser_set_current_folder(chooser, g_get_home_dir());
  // Freed by on_chooser_response when the dialog answers.
  auto* request = new ChooserRequest{std::move(respond), multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), request);
  // Modal only to the parent window; showing returns at once and the answer comes later from the
  // response handler.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// A missing or unknown kind gives an info dialog.
GtkMessageType message_type(const CommandCall& call) {
  auto kind = text_option(call, "kind").value_or("info");
  if (kind == "warning") return GTK_MESSAGE_WARNING;
  if (kind == "error") return GTK_MESSAGE_ERROR;
  return GTK_MESSAGE_INFO;
}

// Per-dialog state for on_message_response, which owns and deletes it.
struct MessageRequest {
  Responder respond;
  bool question = false;
};

void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<MessageRequest> request(static_cast<MessageRequest*>(data));
  // The dialog goes away before the answer is sent.
  gtk_widget_destroy(GTK_WIDGET(dialog));
  // A plain message answers null whatever closed it. For ask and confirm, only the OK button
  // counts as true; cancel, or closing the window by other means, gives false.
  if (!request->question) return request->respond(Answer{true, "null"});
  request->respond(
      Answer{true, response == GTK_RESPONSE_OK || response == GTK_RESPONSE_YES ? "true" : "false"});
}

// ask shows Yes/No, confirm Ok/Cancel, message one Ok button; custom labels replace them.
void run_message_dialog(GtkWindow* parent, const CommandCall& call, std::string_view kind,
                        Responder respond) {
  // A missing or non-string message is answered with an error and no dialog is shown.
  auto text = required_text(call, "message");
  if (!text) return respond(answer_error(text.error()));
  GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, message_type(call),
                                             GTK_BUTTONS_NONE, "%s", text->c_str());
  if (auto title = text_option(call, "title"))
    gtk_window_set_title(GTK_WINDOW(dialog), title->c_str());
  // ask and confirm get a cancel button, added before OK so it sits first.
  bool question = kind != "message";
  auto ok = text_option(call, "okLabel").value_or(kind == "ask" ? "_Yes" : "_OK");
  if (question) {
    auto cancel = text_option(call, "cancelLabel").value_or(kind == "ask" ? "_No" : "_Cancel");
    gtk_dialog_add_button(GTK_DIALOG(dialog), cancel.c_str(), GTK_RESPONSE_CANCEL);
  }
  // Even ask's "Yes" button reports GTK_RESPONSE_OK, which on_message_response reads as true.
  gtk_dialog_add_button(GTK_DIALOG(dialog), ok.c_str(), GTK_RESPONSE_OK);
  auto* request = new MessageRequest{std::move(respond), question};
  g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), request);
  gtk_widget_show_all(dialog);
}

// --- shell and fs ---

struct LaunchRequest {
  Responder respond;
  // Kept only for the failure text.
  std::string url;
};

// Frees the request after answering. A failure reads "Failed to open {url}: {reason}".
void on_launched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<LaunchRequest> request(static_cast<LaunchRequest*>(data));
  GErrorSlot error;
  if (g_app_info_launch_default_for_uri_finish(result, error.out())) {
    request->respond(Answer{true, "null"});
  } else {
    request->respond(answer_error("Failed to open " + request->url + ": " + error.message()));
  }
}

// Nothing is launched when the path is missing or not http, https or mailto; both cases answer at
// once with an error.
void run_shell_open(const CommandCall& call, Responder respond) {
  auto url = required_text(call, "path");
  if (!url) return respond(answer_error(url.error()));
  if (!is_openable_url(*url)) return respond(answer_error("Not allowed to open: " + *url));
  auto* request = new LaunchRequest{std::move(respond), *url};
  // No cancellable: the launch always finishes through on_launched, which answers then.
  g_app_info_launch_default_for_uri_async(url->c_str(), nullptr, nullptr, on_launched, request);
}

// Answers the text true or false, or the error text from fs_exists, such as "forbidden path:
// {path}".
void run_fs_exists(const CommandCall& call, Responder respond) {
  auto path = required_text(call, "path");
  if (!path) return respond(answer_error(path.error()));
  auto exists = fs_exists(*path, user_scope_folders());
  respond(exists ? Answer{true, *exists ? "true" : "false"} : answer_error(exists.error()));
}

// An empty path when the user directory is not configured.
std::filesystem::path special_dir(GUserDirectory which) {
  const char* dir = g_get_user_special_dir(which);
  return dir != nullptr ? std::filesystem::path(dir) : std::filesystem::path();
}

// The scope folders themselves may be links (a home folder on another disk); compared with
// resolved paths, they must be resolved too.
std::filesystem::path resolved_folder(const std::filesystem::path& folder) {
  // An empty folder stays empty; one whose links cannot be resolved is compared as given.
  if (folder.empty()) return folder;
  auto real = platform::resolve_links(folder);
  return real ? *real : folder;
}

// Resolves all six scope folders the same way.
config::ScopeFolders resolved(const config::ScopeFolders& f) {
  return config::ScopeFolders{
      .home = resolved_folder(f.home),
      .desktop = resolved_folder(f.desktop),
      .document = resolved_folder(f.document),
      .download = resolved_folder(f.download),
      .video = resolved_folder(f.video),
      .app_cache = resolved_folder(f.app_cache),
  };
}

}  // namespace

// The prefixes include the '|', so a bare "plugin:dialog" belongs to no plugin.
std::optional<Plugin> plugin_of(std::string_view key) {
  if (key.starts_with("plugin:dialog|")) return Plugin::dialog;
  if (key.starts_with("plugin:shell|")) return Plugin::shell;
  if (key.starts_with("plugin:fs|")) return Plugin::fs;
  return std::nullopt;
}

// Accepts names of plugins this host does not know; "plugin:clipboard|read" is true here but has
// no plugin in plugin_of.
bool is_plugin_command(std::string_view name) {
  return name.starts_with("plugin:") && name.find('|') != std::string_view::npos;
}

std::optional<std::string> plugin_refusal(std::string_view key, std::string_view window_label) {
  if (config::is_command_allowed(key, window_label)) return std::nullopt;
  return "Command " + std::string(key) + " not allowed on window " + std::string(window_label);
}

bool is_openable_url(std::string_view url) {
  std::string lower;
  for (char c : url.substr(0, 8)) lower += static_cast<char>(g_ascii_tolower(c));
  return lower.starts_with("http://") || lower.starts_with("https://") ||
         lower.starts_with("mailto:");
}

// A folder GLib does not know, or a missing cache folder, is an empty path.
config::ScopeFolders user_scope_folders() {
  return config::ScopeFolders{
      .home = g_get_home_dir() != nullptr ? std::filesystem::path(g_get_home_dir())
                                          : std::filesystem::path(),
      .desktop = special_dir(G_USER_DIRECTORY_DESKTOP),
      .document = special_dir(G_USER_DIRECTORY_DOCUMENTS),
      .download = special_dir(G_USER_DIRECTORY_DOWNLOAD),
      .video = special_dir(G_USER_DIRECTORY_VIDEOS),
      .app_cache = app_cache_dir().value_or(std::filesystem::path()),
  };
}

// The checks run in a fixed order: NUL, scope of the text, then scope of the resolved path. Only a
// path that passes all three is looked up.
Result<bool> fs_exists(const std::string& path, const config::ScopeFolders& folders) {
  // Cut at the NUL, the path would name another file: refused like every other command does.
  if (auto clean = platform::refuse_nul(path); !clean) {
    return fail("Failed to check whether the path exists: " + clean.error());
  }
  // Judged on the text and again on where its links lead: otherwise a link inside the scope
  // would tell whether anything outside it exists.
  if (!config::is_path_in_scope(path, folders)) return fail("forbidden path: " + path);
  // When the links cannot be resolved, the answer is forbidden rather than false.
  auto real = platform::resolve_links(path);
  if (!real || !config::is_path_in_scope(*real, resolved(folders)))
    return fail("forbidden path: " + path);
  return platform::exists(*real);
}

// Matches whole names only; any other plugin name, such as "plugin:fs|readFile", answers "Command
// … is not available".
void run_plugin_command(GtkWindow* parent, const CommandCall& call, Responder respond) {
  const std::string& key = call.name;
  if (key == "plugin:dialog|open") return run_file_dialog(parent, call, false, std::move(respond));
  if (key == "plugin:dialog|save") return run_file_dialog(parent, call, true, std::move(respond));
  if (key == "plugin:dialog|ask")
    return run_message_dialog(parent, call, "ask", std::move(respond));
  if (key == "plugin:dialog|confirm")
    return run_message_dialog(parent, call, "confirm", std::move(respond));
  if (key == "plugin:dialog|message")
    return run_message_dialog(parent, call, "message", std::move(respond));
  if (key == "plugin:shell|open") return run_shell_open(call, std::move(respond));
  // No program is in the shell scope, so execute can start nothing.
  if (key == "plugin:shell|execute")
    return respond(answer_error("Program not allowed on the configured shell scope"));
  if (key == "plugin:fs|exists") return run_fs_exists(call, std::move(respond));
  respond(answer_error("Command " + key + " is not available"));
}

// The allow-list is checked before registration, so a window not allowed to call a command gets
// the refusal text even when the plugin is absent.
void handle_plugin_call(GtkWindow* parent, std::string_view window_label, bool provided,
                        const CommandCall& call, Responder respond) {
  if (auto refusal = plugin_refusal(call.name, window_label))
    return respond(answer_error(*refusal));
  if (!provided) return respond(answer_error("Command " + call.name + " is not available"));
  run_plugin_command(parent, call, std::move(respond));
}

}  // namespace morvale::host
