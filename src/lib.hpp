#pragma once
// Start-up: the process's life from its entry to its end.

#include "host/application.hpp"
#include "model/result.hpp"

namespace morvale {

// Configures the application (the dialog, shell and file-system plugins, the setup hook, the
// command dispatcher), builds the static context on a thread with an 8 MiB stack, then runs the
// window until it is closed and ends the process with the loop's exit code. A failure to build
// the context or the application ends the process with exit code 101. Main thread only; never
// returns.
[[noreturn]] void run();

// The setup hook: resolves the ffmpeg and ffprobe paths, logs both at info level under
// `app_lib`, and registers AppState (both paths and a cancel flag set to false). A second
// registration leaves the first in place. Never fails. Called once on the GTK thread.
Status setup(host::Application& app);

// The static application context, from constants only.
host::Context build_context();

}  // namespace morvale
