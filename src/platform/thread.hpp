#pragma once
// A named thread with a chosen stack size, run to its end and joined (std::thread cannot choose
// its stack). Safe from any thread.

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "model/result.hpp"

namespace morvale::platform {

// Runs body on a new thread named `name` (at most 15 bytes are kept) with the given stack size
// and waits for it. Fails only when the thread cannot be started, with the system's message
// followed by " (os error {code})".
Status run_on_thread(const std::string& name, std::size_t stack_size,
                     const std::function<void()>& body);

// Starts body on a thread of its own and answers that thread, for the caller to join or detach.
// When the system has no thread to give, body runs on the calling thread instead, before this
// returns, and the answer is an empty thread (not joinable): work that a thread of its own would
// only have overlapped with the caller's is done all the same.
std::thread thread_or_here(std::function<void()> body);

// call(item) for every item, each on a thread of its own (see thread_or_here) so that slow calls
// (one tool run each) overlap. Answers in the order of the items, once all are done; a call that
// throws has its exception thrown here, once every call has ended.
template <class Item, class Call>
auto side_by_side(const std::vector<Item>& items, const Call& call)
    -> std::vector<std::invoke_result_t<const Call&, const Item&>> {
  using Answer = std::invoke_result_t<const Call&, const Item&>;
  std::vector<std::optional<Answer>> done(items.size());
  std::vector<std::exception_ptr> thrown(items.size());
  std::vector<std::thread> threads;
  threads.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    threads.push_back(thread_or_here([&, i] {
      try {
        done[i].emplace(call(items[i]));
      } catch (...) {
        thrown[i] = std::current_exception();
      }
    }));
  }
  for (auto& t : threads) {
    if (t.joinable()) t.join();
  }
  std::vector<Answer> answers;
  answers.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (thrown[i]) std::rethrow_exception(thrown[i]);
    answers.push_back(std::move(*done[i]));
  }
  return answers;
}

// The process's command-line arguments, program name first (from /proc/self/cmdline).
std::vector<std::string> process_arguments();

}  // namespace morvale::platform
