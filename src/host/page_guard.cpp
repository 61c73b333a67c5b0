/*
 * Guards the main view through three signal handlers. load-changed records on the view that the
 * app's page has been committed. decide-policy passes each navigation to judge_navigation and then
 * loads it, opens it with the system's handler, or drops it. context-menu trims the menu of an
 * editable spot to its editing actions and suppresses the menu anywhere else. Because the commit
 * flag is set only by load-changed, the handlers must be connected before the first load so that
 * this load is let through.
 */
#include "host/page_guard.hpp"

#include <gio/gio.h>

#include <string>

#include "host/bridge.hpp"
#include "host/plugins.hpp"

namespace morvale::host {
namespace {

// The flag is set once and never cleared, so "shown" lasts for the life of the view.
constexpr const char* page_shown_key = "morvale-page-shown";

bool page_shown(WebKitWebView* view) {
  return g_object_get_data(G_OBJECT(view), page_shown_key) != nullptr;
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri != nullptr && is_app_page(uri))
    g_object_set_data(G_OBJECT(view), page_shown_key, GINT_TO_POINTER(1));
}

gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  // Response decisions are left to the view's default handling.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  bool followed =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  switch (judge_navigation(uri, new_window, followed, page_shown(view))) {
    case Navigation::load:
      webkit_policy_decision_use(decision);
      return TRUE;
    case Navigation::open_outside:
      g_app_info_launch_default_for_uri_async(uri.c_str(), nullptr, nullptr, nullptr, nullptr);
      break;
    case Navigation::ignore:
      break;
  }
  // Both open_outside and ignore leave the view where it is.
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

bool is_editing_action(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return true;
    default:
      return false;
  }
}

// Leaves only the editing actions, with a separator only between two groups of them.
void keep_editing_actions(WebKitContextMenu* menu) {
  bool after_action = false;
  WebKitContextMenuItem* pending_separator = nullptr;
  // The index advances only for kept items, because a removal moves the next item into position i.
  for (guint i = 0; i < webkit_context_menu_get_n_items(menu);) {
    WebKitContextMenuItem* item = webkit_context_menu_get_item_at_position(menu, i);
    // A separator is kept only right after an editing action, and only the first of a run of
    // separators. For [Back, sep, Cut, Copy, sep, sep, Paste, sep, Reload] the result is [Cut,
    // Copy, sep, Paste].
    if (webkit_context_menu_item_is_separator(item) && after_action &&
        pending_separator == nullptr) {
      pending_separator = item;
      ++i;
    } else if (!webkit_context_menu_item_is_separator(item) &&
               is_editing_action(webkit_context_menu_item_get_stock_action(item))) {
      pending_separator = nullptr;
      after_action = true;
      ++i;
    } else {
      webkit_context_menu_remove(menu, item);
    }
  }
  // A separator with no action after it would end the menu, so it goes.
  if (pending_separator != nullptr) webkit_context_menu_remove(menu, pending_separator);
}

gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                         WebKitHitTestResult* hit, gpointer) {
  // Returning TRUE suppresses the menu, so a spot that is not editable gets no menu at all.
  if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
  keep_editing_actions(menu);
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

}  // namespace

Navigation judge_navigation(std::string_view uri, bool new_window, bool followed, bool shown) {
  // Only in-place loads of the app's page or "about:blank" are allowed, and only before the page
  // is shown. After that, a reload is judged like any other navigation and is ignored.
  if (!new_window && !shown && (is_app_page(uri) || uri == "about:blank")) return Navigation::load;
  // Only new-window requests or followed links that is_openable_url accepts leave the app.
  if ((new_window || followed) && is_openable_url(uri)) return Navigation::open_outside;
  return Navigation::ignore;
}

void guard_page(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu), nullptr);
}

}  // namespace morvale::host
