/*
 * Runs the process from entry to exit. It builds the application context on its own thread with an
 * 8 MiB stack, creates the application with the dialog, shell and fs plugins and the setup hook,
 * and runs it. Every exit flushes the C streams and then either ends with std::_Exit or re-raises
 * the signal that ended the loop, so no destructors or atexit handlers run. The setup hook
 * registers AppState with the two tool paths and a shared cancel flag.
 */
#include "lib.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "commands/media.hpp"
#include "platform/log.hpp"
#include "platform/session.hpp"
#include "platform/thread.hpp"

namespace morvale {
namespace {

// 8 MiB, the stack size of the context thread.
constexpr std::size_t context_stack_size = 8 * 1024 * 1024;

// Ends the process at once: nothing of ours runs after the window has gone (a generation was
// already stopped when the window closed), and worker threads may still be blocked in I/O.
[[noreturn]] void end_process(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

// A throwing build_context is caught on the worker and turned into exit code 101, as is a thread
// that could not be started.
host::Context context_on_own_thread() {
  std::optional<host::Context> context;
  bool failed = false;
  auto started = platform::run_on_thread("morvale-context", context_stack_size, [&] {
    try {
      context.emplace(build_context());
    } catch (const std::exception& e) {
      std::fprintf(stderr, "building the application context failed: %s\n", e.what());
      failed = true;
    }
  });
  if (!started) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", started.error().c_str());
    end_process(101);
  }
  // !context also catches a worker that returned without storing a context and without throwing.
  if (failed || !context) {
    std::fprintf(stderr, "the generated application context panicked during creation\n");
    end_process(101);
  }
  return std::move(*context);
}

// Whole-argument match only: "--automation=1" does not count.
bool has_argument(std::string_view wanted) {
  for (const auto& arg : platform::process_arguments()) {
    if (arg == wanted) return true;
  }
  return false;
}

}  // namespace

host::Context build_context() {
  return host::Context{config::main_window, host::embedded_assets()};
}

Status setup(host::Application& app) {
  auto ffmpeg_path = resolve_binary_path("ffmpeg");
  auto ffprobe_path = resolve_binary_path("ffprobe");
  auto logger = log::logger("app_lib");
  if (logger->should_log(spdlog::level::info))
    logger->info("ffmpeg  path: {}", log::quoted_escaped(ffmpeg_path.string()));
  if (logger->should_log(spdlog::level::info))
    logger->info("ffprobe path: {}", log::quoted_escaped(ffprobe_path.string()));
  // Shared so later holders of AppState see the same flag; it starts unset.
  auto cancel_flag = std::make_shared<std::atomic<bool>>(false);
  app.state().manage(AppState{ffmpeg_path, ffprobe_path, cancel_flag});
  return success();
}

void run() {
  log::init_from_env();
  host::Context context = context_on_own_thread();
  host::Application app(std::move(context));
  app.add_plugin(host::Plugin::dialog);
  app.add_plugin(host::Plugin::shell);
  app.add_plugin(host::Plugin::fs);
  app.set_setup(setup);
  auto code = app.run(host::RunOptions{.automation = has_argument("--automation")});
  if (!code) {
    std::fprintf(stderr, "error while running the application: %s\n", code.error().c_str());
    end_process(101);
  }
  // An end caused by a signal is passed on as that signal rather than as an exit code.
  if (auto sig = app.ending_signal()) {
    std::fflush(nullptr);
    platform::end_by_signal(*sig);
  }
  end_process(*code);
}

}  // namespace morvale
