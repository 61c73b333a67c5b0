#include "host/input_order.hpp"

#include <gtk/gtk.h>

#include <deque>
#include <memory>
#include <optional>

#include "host/gobject.hpp"

namespace morvale::host {
namespace {

constexpr const char* counter_world = "morvale-input";
// While a hold waits, the page's progress is checked this often: a page that has handled no
// key since the last check never will (a key it did not count), and the hold ends.
constexpr guint progress_check_ms = 500;

// The page's side: counts the trusted key presses of this document. seen(n) settles with the
// count once n have arrived (at once when they already have); count() answers it now.
constexpr const char* counter_script = R"js((() => {
  let seen = 0;
  let waiting = [];
  addEventListener("keydown", (e) => {
    if (!e.isTrusted) return;
    seen += 1;
    const due = waiting.filter((w) => w.n <= seen);
    waiting = waiting.filter((w) => w.n > seen);
    for (const w of due) w.resolve(seen);
  }, true);
  globalThis.__morvaleKeys = {
    seen: (n) => (n <= seen ? Promise.resolve(seen) : new Promise((resolve) => waiting.push({ n, resolve }))),
    count: () => seen,
  };
})();)js";

struct KeyOrder {
  WebKitWebView* view = nullptr;  // null once the view is gone
  GObjectPtr<GCancellable> cancellable = adopt(g_cancellable_new());
  guint64 keys_sent = 0;   // key presses handed to the page since its document began
  guint64 keys_seen = 0;   // of those, how many the page is known to have handled
  guint64 uncounted = 0;   // presses the page never counted (found when a hold gave up)
  guint64 request = 0;     // the hold being waited for; answers to older ones are stale
  guint64 hold_keys = 0;   // keys_sent when the hold began
  std::optional<guint64> last_progress;
  bool progress_asked = false;
  std::deque<GdkEvent*> held;
  bool replaying = false;
  guint progress_timer = 0;

  bool holding() const { return !held.empty(); }

  void release() {
    if (progress_timer != 0) g_source_remove(progress_timer);
    progress_timer = 0;
    ++request;
    auto events = std::move(held);
    held.clear();
    replaying = true;
    for (GdkEvent* event : events) {
      if (view != nullptr) gtk_widget_event(GTK_WIDGET(view), event);
      gdk_event_free(event);
    }
    replaying = false;
  }

  void forget_document() {
    keys_sent = keys_seen = uncounted = 0;
    release();
  }
};

using KeyOrderPtr = std::shared_ptr<KeyOrder>;

struct Ask {
  KeyOrderPtr order;
  guint64 request;
};

// Calls body in the page's counter world with n, answering to done.
void ask_page(KeyOrder& order, const char* body, guint64 n, GAsyncReadyCallback done, Ask* ask) {
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&args, "{sv}", "n", g_variant_new_double(static_cast<double>(n)));
  webkit_web_view_call_async_javascript_function(order.view, body, -1, g_variant_builder_end(&args), counter_world,
                                                 nullptr, order.cancellable.get(), done, ask);
}

// The page's answer as a count; nothing when it has no counter (another page) or failed.
std::optional<guint64> answered_count(GObject* view, GAsyncResult* result) {
  GErrorSlot error;
  auto* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, error.out());
  if (value == nullptr) return std::nullopt;
  std::optional<guint64> count;
  if (jsc_value_is_number(value)) count = static_cast<guint64>(jsc_value_to_double(value));
  g_object_unref(value);
  return count;
}

// The hold ends: with the page's count when it answered, else as if it had seen everything.
void end_hold(KeyOrder& order, std::optional<guint64> count) {
  if (count && *count + order.uncounted < order.hold_keys) order.uncounted = order.hold_keys - *count;
  order.keys_seen = order.hold_keys;
  order.release();
}

void on_seen(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Ask> ask(static_cast<Ask*>(data));
  auto count = answered_count(view, result);
  KeyOrder& order = *ask->order;
  if (order.view != nullptr && ask->request == order.request) end_hold(order, count);
}

void on_progress(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Ask> ask(static_cast<Ask*>(data));
  auto count = answered_count(view, result);
  KeyOrder& order = *ask->order;
  if (order.view == nullptr || ask->request != order.request) return;
  order.progress_asked = false;
  if (!count || count == order.last_progress) {
    end_hold(order, count);
    return;
  }
  order.last_progress = count;
}

gboolean on_progress_timer(gpointer data) {
  auto& order = *static_cast<KeyOrderPtr*>(data);
  // A page too busy to answer is still working through the keys: its answer comes later.
  if (!order->progress_asked) {
    order->progress_asked = true;
    ask_page(*order, "return __morvaleKeys.count();", 0, on_progress, new Ask{order, order->request});
  }
  return G_SOURCE_CONTINUE;
}

void hold(const KeyOrderPtr& order, GdkEvent* event) {
  order->held.push_back(gdk_event_copy(event));
  if (order->held.size() > 1) return;
  order->hold_keys = order->keys_sent;
  order->last_progress.reset();
  order->progress_asked = false;
  ask_page(*order, "return await __morvaleKeys.seen(n);", order->hold_keys - order->uncounted, on_seen,
           new Ask{order, order->request});
  order->progress_timer = g_timeout_add_full(G_PRIORITY_DEFAULT, progress_check_ms, on_progress_timer,
                                             new KeyOrderPtr(order),
                                             [](gpointer p) { delete static_cast<KeyOrderPtr*>(p); });
}

// A key press the page did not handle comes by a second time: the view hands it back to GTK
// when the page's answer arrives, outside the dispatch of any event. Only presses that GTK is
// dispatching from the X server now are new ones.
bool is_new_press(const GdkEvent* event) {
  GdkEvent* current = gtk_get_current_event();
  bool dispatched = current != nullptr && current->type == GDK_KEY_PRESS && current->key.time == event->key.time &&
                    current->key.hardware_keycode == event->key.hardware_keycode;
  if (current != nullptr) gdk_event_free(current);
  return dispatched;
}

gboolean on_key_press(GtkWidget*, GdkEvent* event, gpointer data) {
  auto& order = *static_cast<KeyOrderPtr*>(data);
  if (is_new_press(event)) ++order->keys_sent;
  return FALSE;  // the view handles it as always
}

gboolean on_pointer(GtkWidget*, GdkEvent* event, gpointer data) {
  auto& order = *static_cast<KeyOrderPtr*>(data);
  if (order->replaying) return FALSE;
  bool keys_on_their_way = order->keys_seen < order->keys_sent;
  if (order->holding() || (event->type == GDK_BUTTON_PRESS && keys_on_their_way)) {
    hold(order, event);
    return TRUE;
  }
  return FALSE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent load, gpointer data) {
  if (load == WEBKIT_LOAD_COMMITTED) (*static_cast<KeyOrderPtr*>(data))->forget_document();
}

void connect(WebKitWebView* view, const char* signal, GCallback handler, const KeyOrderPtr& order) {
  g_signal_connect_data(view, signal, handler, new KeyOrderPtr(order),
                        [](gpointer p, GClosure*) { delete static_cast<KeyOrderPtr*>(p); }, G_CONNECT_DEFAULT);
}

}  // namespace

void keep_pointer_behind_keys(WebKitWebView* view, WebKitUserContentManager* content) {
  auto* script = webkit_user_script_new_for_world(counter_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, counter_world, nullptr,
                                                  nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  auto order = std::make_shared<KeyOrder>();
  order->view = view;
  connect(view, "key-press-event", G_CALLBACK(on_key_press), order);
  for (const char* signal : {"button-press-event", "button-release-event", "motion-notify-event"}) {
    connect(view, signal, G_CALLBACK(on_pointer), order);
  }
  connect(view, "load-changed", G_CALLBACK(on_load_changed), order);
  // When the view goes, pending answers and the give-up timer find no view and do nothing.
  g_object_set_data_full(G_OBJECT(view), "morvale-key-order", new KeyOrderPtr(order), [](gpointer p) {
    auto* owner = static_cast<KeyOrderPtr*>(p);
    KeyOrder& o = **owner;
    g_cancellable_cancel(o.cancellable.get());
    o.view = nullptr;
    o.release();
    delete owner;
  });
}

}  // namespace morvale::host
