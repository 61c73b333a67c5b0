#pragma once
// The application: one window "main" with its web view showing the embedded page, the bridge,
// the state registry, the plugins and the command dispatcher. It is also the AppHandle that the
// command bodies see.
//
// Threads: construct, configure and run() on the process's main thread, which becomes the GTK
// thread. state(), app_data_dir(), resource_dir() and emit() are safe from any thread.

#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "app.hpp"
#include "config/app_config.hpp"
#include "host/assets.hpp"
#include "host/plugins.hpp"
#include "host/state_registry.hpp"
#include "model/result.hpp"

namespace morvale::host {

// The static context the application is built from: constants only.
struct Context {
  config::WindowConfig window;
  EmbeddedAssets assets;
};

struct RunOptions {
  // Lets WebKitWebDriver drive the window (the session's new web view is the main view; the
  // view's close request closes the window).
  bool automation = false;
};

class Application final : public AppHandle {
 public:
  using SetupHook = std::function<Status(Application&)>;

  explicit Application(Context context);
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Builder steps, before run(). A plugin that is not added answers that it is not available.
  void add_plugin(Plugin plugin);
  void set_setup(SetupHook hook);

  // Creates the window, runs the setup hook once, then serves the page until the window is
  // closed, or until SIGINT, SIGTERM or SIGHUP (Ctrl+C, kill, the terminal closing) closes it.
  // On close, a generation still running is cancelled and waited for, so its renders stop and
  // its partial files and work folder are removed, and the saves asked for are finished. Returns
  // the exit code once the window has closed (0: GTK's loop has no code of its own), or why the
  // page could not be served (no display, no asset server, the setup hook's failure, which leaves
  // the loop unstarted), printing nothing itself.
  Result<int> run(const RunOptions& options);

  // After run(): the signal that closed the window, by which the process should then end.
  std::optional<int> ending_signal() const { return ending_signal_; }

  StateRegistry& state() { return state_; }

  std::optional<std::filesystem::path> app_data_dir() const override;
  std::optional<std::filesystem::path> resource_dir() const override;
  void emit(std::string_view event, std::string payload_json) override;

  struct Window;

 private:
  Context context_;
  StateRegistry state_;
  std::set<Plugin> plugins_;
  SetupHook setup_;
  std::unique_ptr<Window> window_;
  std::optional<int> ending_signal_;
};

}  // namespace morvale::host
