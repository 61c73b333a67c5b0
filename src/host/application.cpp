#include "host/application.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <array>
#include <chrono>
#include <csignal>
#include <mutex>

#include "commands/folders.hpp"
#include "dispatcher.hpp"
#include "host/asset_server.hpp"
#include "host/bridge.hpp"
#include "host/gobject.hpp"
#include "host/input_order.hpp"
#include "host/page_guard.hpp"
#include "host/plugins.hpp"
#include "host/render_node.hpp"
#include "platform/log.hpp"

namespace morvale::host {
namespace {

// How long a closed window waits for the saves it asked for: a local disk writes a project in
// milliseconds; a file system silent for this long is not coming back soon.
constexpr std::chrono::seconds file_work_limit{10};

// The page's view as seen from other threads: only the GTK thread reads or clears the view. The
// scripts other threads send wait in `waiting` for the GTK thread, which runs all that have
// come by then as one script.
struct PageLink {
  WebKitWebView* view = nullptr;
  std::mutex mutex;
  std::string waiting;
  bool run_asked = false;
};

void evaluate(WebKitWebView* view, const std::string& script) {
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Runs a script in the page on the GTK thread, at once when called there, else through an idle
// callback that runs every script sent from other threads since the last one, in the order they
// were sent: answers that come together (a board's probes and thumbnails) reach the page in one
// task, which takes them in with one change and one drawing instead of one each. Each keeps its
// own failure to itself. Safe from any thread; a page that is gone drops the script.
void deliver(const std::shared_ptr<PageLink>& link, std::string script) {
  if (g_main_context_is_owner(g_main_context_default())) {
    if (link->view != nullptr) evaluate(link->view, script);
    return;
  }
  {
    std::lock_guard lock(link->mutex);
    link->waiting += "try{" + script + "}catch(e){console.error(e)}\n";
    if (link->run_asked) return;
    link->run_asked = true;
  }
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        auto& page = **static_cast<std::shared_ptr<PageLink>*>(data);
        std::string scripts;
        {
          std::lock_guard lock(page.mutex);
          scripts.swap(page.waiting);
          page.run_asked = false;
        }
        if (page.view != nullptr) evaluate(page.view, scripts);
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<PageLink>(link),
      [](gpointer data) { delete static_cast<std::shared_ptr<PageLink>*>(data); });
}

GObjectPtr<GdkPixbuf> window_icon() {
  const auto& pixels = config::default_window_icon();
  GBytesPtr bytes(g_bytes_new_static(pixels.data(), pixels.size()));
  return adopt(gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8,
                                         config::icon_size, config::icon_size,
                                         config::icon_size * 4));
}

// The window behind the view and the view before its page in the page's background, so that
// the first frames show the page's colour instead of the toolkit's light grey and the browser's
// white.
void paint_background(GtkWidget* window, WebKitWebView* view, std::string_view colour) {
  GdkRGBA rgba{};
  if (!gdk_rgba_parse(&rgba, std::string(colour).c_str())) return;
  webkit_web_view_set_background_color(view, &rgba);
  auto css = adopt(gtk_css_provider_new());
  const std::string rule = "window { background-color: " + std::string(colour) + "; }";
  if (!gtk_css_provider_load_from_data(css.get(), rule.c_str(), -1, nullptr)) return;
  gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                 GTK_STYLE_PROVIDER(css.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// gtk_init would print its own warning and exit(1) without a display; the caller reports it.
Status init_toolkit() {
  if (gtk_init_check(nullptr, nullptr)) return success();
  const char* name = gdk_get_display_arg_name();
  if (name == nullptr) name = g_getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return fail("cannot open display: no display is set");
  return fail(std::string("cannot open display: ") + name);
}

}  // namespace

struct Application::Window {
  Application& app;
  RunOptions options;
  std::shared_ptr<PageLink> link = std::make_shared<PageLink>();
  std::unique_ptr<AssetServer> asset_server;
  GObjectPtr<WebKitWebContext> context;
  GtkWidget* window = nullptr;    // owned by GTK as a toplevel
  WebKitWebView* view = nullptr;  // owned by the window
  std::unique_ptr<Dispatcher> dispatcher;

  Window(Application& a, RunOptions o) : app(a), options(o) {}

  Status open();
  void create_context();
  void create_view();
  void handle_message(const std::string& text);
  void load_start_page() {
    std::string start =
        std::string(page_origin) + "/" + std::string(app.context_.window.start_page);
    webkit_web_view_load_uri(view, start.c_str());
  }

  static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);
  static WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer self);
  static void on_close_request(WebKitWebView*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  void close();

  // What a terminal or a launcher sends to end the program (Ctrl+C, kill, the terminal closing):
  // handled in the loop as closing the window is, so a run's partial files go and the saves
  // asked for are finished. GLib takes each signal in a handler of its own and calls
  // on_ending_signal from the loop, where the window may be touched.
  struct EndingSignal {
    Window* window;
    int sig;
  };
  std::array<EndingSignal, 3> ending_signals{{{this, SIGINT}, {this, SIGTERM}, {this, SIGHUP}}};
  static gboolean on_ending_signal(gpointer data);
};

void Application::Window::create_context() {
  // Only into the program's own checked folders; where one is refused (a link to another user's
  // folder, say) the web view stores nothing on disk at all.
  auto folders = web_view_folders();
  if (!folders)
    log::logger("app_lib::host")
        ->warn("the web view keeps its data in memory: {}", folders.error());
  auto data = adopt(folders ? webkit_website_data_manager_new(
                                  "base-data-directory", folders->data.c_str(),
                                  "base-cache-directory", folders->cache.c_str(), nullptr)
                            : webkit_website_data_manager_new_ephemeral());
  context = adopt(webkit_web_context_new_with_website_data_manager(data.get()));
  std::string scheme(page_scheme);
  webkit_web_context_register_uri_scheme(context.get(), scheme.c_str(), on_scheme_request, this,
                                         nullptr);
  auto* security = webkit_web_context_get_security_manager(context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  if (options.automation) {
    webkit_web_context_set_automation_allowed(context.get(), TRUE);
    g_signal_connect(context.get(), "automation-started", G_CALLBACK(on_automation_started), this);
  }
}

void Application::Window::create_view() {
  auto content = adopt(webkit_user_content_manager_new());  // the view takes its own reference
  std::string script = bridge_script(asset_server->base_url());
  HandlePtr<WebKitUserScript, webkit_user_script_unref> user_script(
      webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content.get(), user_script.get());
  g_signal_connect(content.get(), "script-message-received::morvale", G_CALLBACK(on_script_message),
                   this);
  webkit_user_content_manager_register_script_message_handler(content.get(), "morvale");
  view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "user-content-manager", content.get(),
      "is-controlled-by-automation", options.automation ? TRUE : FALSE, nullptr));
  keep_input_in_order(view);
  auto* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings,
                                                              g_getenv("MORVALE_LOG") != nullptr);
  // Without a GPU the view composites its frames through a software GL, which on a busy machine
  // (a run's four renders at once) stops painting for seconds: a dialog that has opened and has
  // the keyboard stays unseen, and even on an idle machine it shows the clip preview's video at
  // a few frames a second. Drawing without compositing keeps up there; the window keeps it fast
  // by running the renders below its own priority and by not repainting much with each key.
  // With a GPU the view keeps its default.
  if (!has_render_node())
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  guard_page(view);
  if (options.automation) g_signal_connect(view, "close", G_CALLBACK(on_close_request), this);
  link->view = view;
}

Status Application::Window::open() {
  auto server = AssetServer::start();
  if (!server) return std::move(server).take_error();
  asset_server = std::move(*server);
  create_context();
  const auto& config = app.context_.window;
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), std::string(config.title).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), config.width, config.height);
  GdkGeometry hints{};
  hints.min_width = config.min_width;
  hints.min_height = config.min_height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_widget_set_name(window, std::string(config.label).c_str());
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
  create_view();
  paint_background(window, view, config.background);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // Under automation the page is loaded once the driver's session has taken the view, so the
  // session sees the load from its start (it cannot take a snapshot of a page loaded before it).
  if (!options.automation) load_start_page();
  gtk_widget_show_all(window);
  gtk_widget_grab_focus(GTK_WIDGET(view));
  for (auto& ending : ending_signals) g_unix_signal_add(ending.sig, on_ending_signal, &ending);
  return success();
}

void Application::Window::on_scheme_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* w = static_cast<Window*>(self);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  std::optional<AssetFile> file;
  if (is_app_page(uri))
    file = w->app.context_.assets.resolve(webkit_uri_scheme_request_get_path(request));
  if (!file) {
    GErrorPtr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not found: %s", uri.c_str()));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  gsize size = file->bytes.size();
  GBytesPtr bytes(g_bytes_new(file->bytes.data(), size));
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), file->mime_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void Application::Window::on_script_message(WebKitUserContentManager*,
                                            WebKitJavascriptResult* result, gpointer self) {
  auto* w = static_cast<Window*>(self);
  // Only the app's own page may call; anything else that got loaded is not answered.
  if (w->view == nullptr ||
      !is_app_page(webkit_web_view_get_uri(w->view) ? webkit_web_view_get_uri(w->view) : ""))
    return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  w->handle_message(take_string(jsc_value_to_string(value)));
}

void Application::Window::handle_message(const std::string& text) {
  auto message = parse_bridge_message(text);
  if (!message) {
    log::logger("app_lib::host")->warn("{}", message.error());
    return;
  }
  json::Value id = message->id;
  std::shared_ptr<PageLink> page = link;
  Responder respond = [page, id](Answer a) { deliver(page, answer_script(id, a)); };
  if (message->refusal) return respond(answer_error(*message->refusal));
  if (is_plugin_command(message->call.name)) {
    auto plugin = plugin_of(message->call.name);
    bool provided = plugin && app.plugins_.contains(*plugin);
    return handle_plugin_call(GTK_WINDOW(window), app.context_.window.label, provided,
                              message->call, std::move(respond));
  }
  dispatcher->invoke(std::move(message->call), std::move(respond));
}

void Application::Window::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                                gpointer self) {
  HandlePtr<WebKitApplicationInfo, webkit_application_info_unref> info(
      webkit_application_info_new());
  webkit_application_info_set_name(info.get(), std::string(config::product_name).c_str());
  webkit_application_info_set_version(info.get(), config::semantic_version.major,
                                      config::semantic_version.minor,
                                      config::semantic_version.patch);
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
}

WebKitWebView* Application::Window::on_create_web_view(WebKitAutomationSession*, gpointer self) {
  auto* w = static_cast<Window*>(self);
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* w = static_cast<Window*>(data);
        if (w->view != nullptr) w->load_start_page();
        return G_SOURCE_REMOVE;
      },
      w);
  return w->view;
}

void Application::Window::on_close_request(WebKitWebView*, gpointer self) {
  static_cast<Window*>(self)->close();
}

void Application::Window::close() {
  if (window != nullptr) gtk_widget_destroy(window);
}

gboolean Application::Window::on_ending_signal(gpointer data) {
  const auto& ending = *static_cast<EndingSignal*>(data);
  Window& w = *ending.window;
  // A second Ctrl+C while the first one's close waits for the run changes nothing.
  if (!w.app.ending_signal_ && w.window != nullptr) {
    w.app.ending_signal_ = ending.sig;
    w.close();
  }
  return G_SOURCE_CONTINUE;
}

void Application::Window::on_destroy(GtkWidget*, gpointer self) {
  auto* w = static_cast<Window*>(self);
  w->link->view = nullptr;
  w->view = nullptr;
  w->window = nullptr;
  // No render goes on unseen after the window; without a dispatcher no run can have started.
  if (w->dispatcher) {
    w->dispatcher->stop_every_generation_run();
    w->dispatcher->finish_file_work(file_work_limit);
  }
  gtk_main_quit();
}

Application::Application(Context context) : context_(std::move(context)) {}

Application::~Application() = default;

void Application::add_plugin(Plugin plugin) {
  plugins_.insert(plugin);
}

void Application::set_setup(SetupHook hook) {
  setup_ = std::move(hook);
}

Result<int> Application::run(const RunOptions& options) {
  if (auto ready = init_toolkit(); !ready) return std::move(ready).take_error();
  gtk_window_set_default_icon(window_icon().get());
  window_ = std::make_unique<Window>(*this, options);
  if (auto opened = window_->open(); !opened) return std::move(opened).take_error();
  // The page's calls are handled only inside the loop, so every call sees the managed state.
  if (setup_) {
    if (auto ready = setup_(*this); !ready) return std::move(ready).take_error();
  }
  window_->dispatcher =
      std::make_unique<Dispatcher>(*this, [this] { return state_.get<AppState>(); });
  gtk_main();
  return 0;
}

std::optional<std::filesystem::path> Application::app_data_dir() const {
  const char* home = g_get_home_dir();
  if (home == nullptr || *home == '\0') return std::nullopt;
  return std::filesystem::path(g_get_user_data_dir()) / std::string(config::identifier);
}

std::optional<std::filesystem::path> Application::resource_dir() const {
  GCharPtr exe(g_file_read_link("/proc/self/exe", nullptr));
  if (!exe) return std::nullopt;
  return std::filesystem::path(exe.get()).parent_path();
}

void Application::emit(std::string_view event, std::string payload_json) {
  if (window_) deliver(window_->link, event_script(event, payload_json));
}

}  // namespace morvale::host
