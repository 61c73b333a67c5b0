#include "host/input_order.hpp"

#include <gtk/gtk.h>

#include <deque>
#include <memory>

#include "host/gobject.hpp"

namespace morvale::host {
namespace {

constexpr const char* mark_world = "morvale-input";
// Longer than any pause of a page that is only busy; a page silent for this long is hung, and
// holding its input longer would only make the window feel dead.
constexpr guint give_up_ms = 5000;

bool is_user_input(GdkEventType type) {
  switch (type) {
    case GDK_KEY_PRESS:
    case GDK_KEY_RELEASE:
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_MOTION_NOTIFY:
    case GDK_SCROLL:
    case GDK_ENTER_NOTIFY:
    case GDK_LEAVE_NOTIFY:
    case GDK_TOUCH_BEGIN:
    case GDK_TOUCH_UPDATE:
    case GDK_TOUCH_END:
    case GDK_TOUCH_CANCEL:
      return true;
    default:
      return false;
  }
}

using EventPtr = HandlePtr<GdkEvent, gdk_event_free>;

struct InputQueue {
  WebKitWebView* view = nullptr;  // null once the view is gone
  GObjectPtr<GCancellable> cancellable = adopt(g_cancellable_new());
  std::deque<EventPtr> waiting;  // copies
  guint64 last_mark = 0;         // the mark sent after the latest event; older answers are stale
  bool mark_pending = false;
  bool page_hung = false;  // the give-up timer ran out: events pass until the page answers
  guint give_up_timer = 0;

  bool may_deliver() const { return !mark_pending || page_hung; }

  // Whether event is the user's input to the window that holds the view.
  bool orders(const GdkEvent* event) const {
    if (view == nullptr || !is_user_input(event->type) || event->any.window == nullptr)
      return false;
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    GdkWindow* mine = gtk_widget_is_toplevel(top) ? gtk_widget_get_window(top) : nullptr;
    return mine != nullptr && gdk_window_get_toplevel(event->any.window) == mine;
  }

  // A pointer move waiting behind a move is only its newer position: the page needs the last.
  void wait(const GdkEvent* event) {
    if (event->type == GDK_MOTION_NOTIFY && !waiting.empty() &&
        waiting.back()->type == GDK_MOTION_NOTIFY &&
        waiting.back()->any.window == event->any.window) {
      waiting.pop_back();
    }
    waiting.push_back(EventPtr(gdk_event_copy(event)));
  }

  void stop_timer() {
    if (give_up_timer != 0) g_source_remove(give_up_timer);
    give_up_timer = 0;
  }

  void drop_waiting() { waiting.clear(); }
};

using InputQueuePtr = std::shared_ptr<InputQueue>;

struct Mark {
  InputQueuePtr queue;
  guint64 id;
};

void release_waiting(const InputQueuePtr& queue);

void on_mark(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Mark> mark(static_cast<Mark*>(data));
  // An error (a page being replaced, a web process that ended) is an answer too: nothing of
  // that page is left to overtake.
  GErrorSlot error;
  adopt(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, error.out()));
  InputQueue& queue = *mark->queue;
  if (queue.view == nullptr || mark->id != queue.last_mark) return;
  queue.mark_pending = false;
  queue.page_hung = false;
  queue.stop_timer();
  release_waiting(mark->queue);
}

gboolean on_give_up(gpointer data) {
  const InputQueuePtr queue = *static_cast<InputQueuePtr*>(data);
  queue->give_up_timer = 0;
  queue->page_hung = true;
  release_waiting(queue);
  return G_SOURCE_REMOVE;
}

// The page runs the mark after every event sent to it before; its answer says they are done.
void send_mark(const InputQueuePtr& queue) {
  queue->mark_pending = true;
  auto* mark = new Mark{queue, ++queue->last_mark};
  webkit_web_view_evaluate_javascript(queue->view, "0", -1, mark_world, nullptr,
                                      queue->cancellable.get(), on_mark, mark);
  if (queue->page_hung) return;
  queue->stop_timer();
  queue->give_up_timer =
      g_timeout_add_full(G_PRIORITY_DEFAULT, give_up_ms, on_give_up, new InputQueuePtr(queue),
                         [](gpointer p) { delete static_cast<InputQueuePtr*>(p); });
}

// GTK handles the event now (the view sends it on to the page at once, as nothing of the page
// is pending), and the mark follows it.
void deliver(const InputQueuePtr& queue, GdkEvent* event) {
  gtk_main_do_event(event);
  if (queue->view != nullptr) send_mark(queue);
}

void release_waiting(const InputQueuePtr& queue) {
  while (!queue->waiting.empty() && queue->may_deliver()) {
    EventPtr event = std::move(queue->waiting.front());
    queue->waiting.pop_front();
    deliver(queue, event.get());
  }
}

// GDK's handler of every event from the display. Keys the view hands back to GTK because the
// page left them alone never come here (the view gives them to GTK directly), so they are
// neither held nor marked twice.
void on_display_event(GdkEvent* event, gpointer data) {
  const InputQueuePtr queue = *static_cast<InputQueuePtr*>(data);  // kept alive through the event
  if (!queue->orders(event)) {
    gtk_main_do_event(event);
  } else if (queue->waiting.empty() && queue->may_deliver()) {
    deliver(queue, event);
  } else {
    queue->wait(event);
  }
}

}  // namespace

void keep_input_in_order(WebKitWebView* view) {
  auto queue = std::make_shared<InputQueue>();
  queue->view = view;
  gdk_event_handler_set(on_display_event, new InputQueuePtr(queue),
                        [](gpointer p) { delete static_cast<InputQueuePtr*>(p); });
  // When the view goes, GTK gets GDK's events back; pending marks find no view and do nothing.
  g_object_set_data_full(
      G_OBJECT(view), "morvale-input-queue", new InputQueuePtr(queue), [](gpointer p) {
        auto* owner = static_cast<InputQueuePtr*>(p);
        InputQueue& q = **owner;
        q.view = nullptr;
        g_cancellable_cancel(q.cancellable.get());
        q.stop_timer();
        q.drop_waiting();
        gdk_event_handler_set([](GdkEvent* event, gpointer) { gtk_main_do_event(event); }, nullptr,
                              nullptr);
        delete owner;
      });
}

}  // namespace morvale::host
