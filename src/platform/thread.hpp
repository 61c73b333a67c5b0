#pragma once
// A named thread with a chosen stack size, run to its end and joined (std::thread cannot choose
// its stack). Safe from any thread.

#include <cstddef>
#include <functional>
#include <future>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include "model/result.hpp"

namespace morvale::platform {

// Runs body on a new thread named `name` (at most 15 bytes are kept) with the given stack size
// and waits for it. Fails only when the thread cannot be started, with the system's message
// followed by " (os error {code})".
Status run_on_thread(const std::string& name, std::size_t stack_size,
                     const std::function<void()>& body);

// call(item) for every item, each on a thread of its own so that slow calls (one tool run each)
// overlap; an item for which no thread can be started is done on the calling thread. Answers in
// the order of the items, once all are done.
template <class Item, class Call>
auto side_by_side(const std::vector<Item>& items, const Call& call)
    -> std::vector<std::invoke_result_t<const Call&, const Item&>> {
  using Answer = std::invoke_result_t<const Call&, const Item&>;
  std::vector<std::future<Answer>> pending;
  pending.reserve(items.size());
  for (const auto& item : items) {
    try {
      pending.push_back(std::async(std::launch::async, [&call, &item] { return call(item); }));
    } catch (const std::system_error&) {
      std::promise<Answer> here;
      here.set_value(call(item));
      pending.push_back(here.get_future());
    }
  }
  std::vector<Answer> answers;
  answers.reserve(pending.size());
  for (auto& p : pending) answers.push_back(p.get());
  return answers;
}

// The process's command-line arguments, program name first (from /proc/self/cmdline).
std::vector<std::string> process_arguments();

}  // namespace morvale::platform
