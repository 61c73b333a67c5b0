#pragma once
// A named thread with a chosen stack size, run to its end and joined (std::thread cannot choose
// its stack). Safe from any thread.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "model/result.hpp"

namespace morvale::platform {

// Runs body on a new thread named `name` (at most 15 bytes are kept) with the given stack size
// and waits for it. Fails only when the thread cannot be started, with the system's message
// followed by " (os error {code})".
Status run_on_thread(const std::string& name, std::size_t stack_size, const std::function<void()>& body);

// The process's command-line arguments, program name first (from /proc/self/cmdline).
std::vector<std::string> process_arguments();

}  // namespace morvale::platform
