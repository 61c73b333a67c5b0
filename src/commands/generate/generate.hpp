#pragma once
// The generation run: every combination of the configuration rendered to its own file, at most
// four at once, with "generation-progress" and "generation-complete" emitted through the app.

#include "app.hpp"
#include "model/records.hpp"
#include "model/result.hpp"

namespace morvale {

// Blocking; runs on a worker thread (never the GTK thread). Rejects with one text when the run
// cannot start; failures of single combinations are collected into the result.
Result<GenerateResult> generate_combinations(AppHandle& app, const AppState& state,
                                             GenerateConfig config);

// Cancels every run in progress in the process, whichever state it was started with, and blocks
// until each has ended (used at shut-down, so renders are stopped, partial files deleted and
// overlay folders removed); a run that starts while it waits is cancelled at once. Safe from any
// thread.
void stop_every_generation_run();

}  // namespace morvale
