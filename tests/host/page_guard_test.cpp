// Which navigations of the main view load, go to the system's handler, or do nothing; and the
// guard on a real web view (on a virtual display of the test's own): the page once shown is not
// loaded again whatever its scripts ask, and the view's menu is offered only in a text field,
// with its editing actions alone.

#include "host/page_guard.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/bridge.hpp"
#include "platform/process.hpp"
#include "support/env.hpp"

namespace morvale::host {
namespace {

struct Case {
  std::string uri;
  bool new_window;
  bool followed;
  bool shown;
  Navigation expected;
};

TEST(PageGuard, OnlyTheFirstLoadOfTheAppPageLoadsAndLinksOutGoToTheSystem) {
  const Case cases[] = {
      // The start: the app's page (and the blank page a driver may show first) loads.
      {"morvale://localhost/index.html", false, false, false, Navigation::load},
      {"about:blank", false, false, false, Navigation::load},
      // Once shown, the page is never replaced: a reload, a history step, a link to itself.
      {"morvale://localhost/index.html", false, false, true, Navigation::ignore},
      {"morvale://localhost/index.html", false, true, true, Navigation::ignore},
      {"morvale://localhost/other.html", false, false, true, Navigation::ignore},
      {"about:blank", false, false, true, Navigation::ignore},
      // Another origin never loads in the view; a followed web or mail link opens outside.
      {"https://example.com/", false, false, false, Navigation::ignore},
      {"https://example.com/", false, true, true, Navigation::open_outside},
      {"mailto:someone@example.com", false, true, true, Navigation::open_outside},
      {"https://example.com/", true, false, true, Navigation::open_outside},
      {"file:///etc/passwd", false, true, true, Navigation::ignore},
      {"morvale://localhost/index.html", true, false, false, Navigation::ignore},
      {"morvale://localhostx/index.html", false, false, false, Navigation::ignore},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(judge_navigation(c.uri, c.new_window, c.followed, c.shown), c.expected)
        << c.uri << " new_window=" << c.new_window << " followed=" << c.followed
        << " shown=" << c.shown;
  }
}

// An X server of the test's own, for as long as the test runs.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    // The server writes its display's number into the descriptor it is handed (inherit[0],
    // descriptor 3 in the child).
    platform::SpawnOptions options{
        {"Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp"}};
    options.inherit = {fds[1]};
    auto started = platform::Process::spawn(options);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (started && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!started || number.empty()) return;
    server_.emplace(std::move(*started));
    name_ = ":" + number;
  }
  const std::string& name() const { return name_; }

 private:
  std::optional<platform::Process> server_;  // killed and reaped with the display
  std::string name_;
};

// Turns the loop until done() holds; false when it has not after 30 s (a hang, not a pace).
bool turn_loop_until(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE))
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class GuardedView : public ::testing::Test {
 protected:
  void SetUp() override {
    // One display for every test of the program: the toolkit stays on the display it was first
    // opened on.
    static const VirtualDisplay display;
    static const morvale::testing::ScopedEnv display_env("DISPLAY", display.name());
    if (display.name().empty()) GTEST_SKIP() << "no Xvfb to open a window on";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    context_ = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(context_, std::string(page_scheme).c_str(), serve, this,
                                           nullptr);
    view_ = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context_));
    // Seen before the guard decides, to know when a page's request has been decided on.
    g_signal_connect(view_, "decide-policy",
                     G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision*,
                                    WebKitPolicyDecisionType type, gpointer self) -> gboolean {
                       if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
                         ++static_cast<GuardedView*>(self)->decisions_;
                       return FALSE;
                     }),
                     this);
    g_signal_connect(view_, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       static_cast<GuardedView*>(self)->loads_.push_back(event);
                     }),
                     this);
    guard_page(view_);
    window_ = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
  }

  void TearDown() override {
    if (window_ != nullptr) gtk_widget_destroy(window_);
    if (context_ != nullptr) g_object_unref(context_);
  }

  static void serve(WebKitURISchemeRequest* request, gpointer self) {
    ++static_cast<GuardedView*>(self)->requests_;
    static constexpr char page[] = "<html><body><input id='field'></body></html>";
    GInputStream* stream = g_memory_input_stream_new_from_data(page, sizeof page - 1, nullptr);
    webkit_uri_scheme_request_finish(request, stream, sizeof page - 1, "text/html");
    g_object_unref(stream);
  }

  // Runs script in the page and answers its value as text, once the page has answered.
  std::string evaluate(const std::string& script) {
    std::optional<std::string> answer;
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer out) {
          JSCValue* value =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
          auto& answer = *static_cast<std::optional<std::string>*>(out);
          char* text = value != nullptr ? jsc_value_to_string(value) : nullptr;
          answer = text != nullptr ? text : "<error>";
          g_free(text);
          if (value != nullptr) g_object_unref(value);
        },
        &answer);
    EXPECT_TRUE(turn_loop_until([&] { return answer.has_value(); })) << script;
    return answer.value_or("<no answer>");
  }

  // Shows the app's page and marks it, as the window does at its start.
  void show_page() {
    const std::string start = std::string(page_origin) + "/index.html";
    webkit_web_view_load_uri(view_, start.c_str());
    ASSERT_TRUE(turn_loop_until([&] {
      return !loads_.empty() && loads_.back() == WEBKIT_LOAD_FINISHED;
    })) << "the page never loaded";
    EXPECT_EQ(evaluate("window.kept = 'still here'"), "still here");
  }

  // What the view does with its menu for a right-click on a point of the given kind.
  std::pair<bool, std::vector<WebKitContextMenuAction>> menu_for(
      WebKitHitTestResultContext context) {
    GList* items = nullptr;
    for (auto action :
         {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
          WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, WEBKIT_CONTEXT_MENU_ACTION_CUT,
          WEBKIT_CONTEXT_MENU_ACTION_COPY, WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK,
          WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION,
          WEBKIT_CONTEXT_MENU_ACTION_PASTE, WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT,
          WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION}) {
      items = g_list_append(items, action == WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                                       ? webkit_context_menu_item_new_separator()
                                       : webkit_context_menu_item_new_from_stock_action(action));
    }
    WebKitContextMenu* menu = webkit_context_menu_new_with_items(items);
    g_list_free(items);
    auto* hit = static_cast<WebKitHitTestResult*>(
        g_object_new(WEBKIT_TYPE_HIT_TEST_RESULT, "context", static_cast<guint>(context), nullptr));
    GdkEvent* event = gdk_event_new(GDK_BUTTON_PRESS);
    gboolean no_menu = FALSE;
    g_signal_emit_by_name(view_, "context-menu", menu, event, hit, &no_menu);
    std::vector<WebKitContextMenuAction> left;
    for (guint i = 0; i < webkit_context_menu_get_n_items(menu); ++i) {
      auto* item = webkit_context_menu_get_item_at_position(menu, i);
      left.push_back(webkit_context_menu_item_is_separator(item)
                         ? WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION
                         : webkit_context_menu_item_get_stock_action(item));
    }
    gdk_event_free(event);
    g_object_unref(hit);
    g_object_unref(menu);
    return {no_menu == TRUE, left};
  }

  WebKitWebContext* context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  int requests_ = 0;
  int decisions_ = 0;
  std::vector<WebKitLoadEvent> loads_;
};

TEST_F(GuardedView, APageShownIsNeverLoadedAgain) {
  show_page();
  ASSERT_EQ(requests_, 1);
  const auto loads = loads_.size();
  const int decided = decisions_;
  const char* scripts[] = {
      "location.reload()",
      "location.href = location.href",
      "location.assign('/other.html')",
      "location.replace('about:blank')",
      "history.go(0)",
  };
  int asked = decided;
  for (const char* script : scripts) {
    evaluate(std::string(script) + "; 1");
    // One at a time: a navigation a script schedules would be dropped by the next one's.
    ASSERT_TRUE(turn_loop_until([&] { return decisions_ > asked; }))
        << "the view was not asked about " << script;
    asked = decisions_;
    // Had the request been let through, its load would have started before the page answers a
    // script sent after the decision.
    EXPECT_EQ(evaluate("window.kept"), "still here") << script;
  }
  EXPECT_EQ(loads_.size(), loads) << "a load started";
  EXPECT_EQ(requests_, 1) << "the page was fetched again";
}

TEST_F(GuardedView, OnlyATextFieldOffersAMenuWithItsEditingActionsAlone) {
  show_page();
  const auto [board_refused, board_left] = menu_for(WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT);
  EXPECT_TRUE(board_refused) << "a right-click outside a text field shows a menu";
  const auto [field_refused, field_left] = menu_for(static_cast<WebKitHitTestResultContext>(
      WEBKIT_HIT_TEST_RESULT_CONTEXT_DOCUMENT | WEBKIT_HIT_TEST_RESULT_CONTEXT_EDITABLE));
  EXPECT_FALSE(field_refused) << "a text field shows no menu";
  EXPECT_EQ(field_left, (std::vector<WebKitContextMenuAction>{
                            WEBKIT_CONTEXT_MENU_ACTION_CUT, WEBKIT_CONTEXT_MENU_ACTION_COPY,
                            WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION, WEBKIT_CONTEXT_MENU_ACTION_PASTE,
                            WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL}));
}

}  // namespace
}  // namespace morvale::host
