/*
 * Collects dispatcher answers by label and turns each test call into a send followed by a wait. A
 * responder appends to the AnswerLog under its mutex, then wakes every waiter. wait looks for the
 * first entry with the label, so if a label is answered twice it still returns the first answer.
 * call gives each call a unique label. call_rendering runs the call under the tests' render limit.
 * error_of and value_of unpack an answer's JSON and record a test failure when the outcome is the
 * wrong one.
 */
#include "harness.hpp"

#include <chrono>

#include "support/render_limit.hpp"

namespace morvale::testing {

Responder AnswerLog::responder(std::string label) {
  // The label is copied into the closure but this is captured, so the log must outlive every
  // responder the dispatcher may still call, from any thread.
  return [this, label](Answer answer) {
    {
      std::lock_guard lock(mutex_);
      answers_.emplace_back(label, std::move(answer));
    }
    // Notifying after the lock is released lets a woken waiter take the mutex at once.
    arrived_.notify_all();
  };
}

Answer AnswerLog::wait(const std::string& label, std::chrono::seconds limit) {
  std::unique_lock lock(mutex_);
  auto find = [&]() -> const Answer* {
    for (const auto& [l, a] : answers_) {
      if (l == label) return &a;
    }
    return nullptr;
  };
  // wait_for also returns on timeout, so the second find decides. On timeout the caller gets a
  // failed Answer holding the JSON string "no answer", and a failure is recorded.
  arrived_.wait_for(lock, limit, [&] { return find() != nullptr; });
  const Answer* found = find();
  if (found == nullptr) {
    ADD_FAILURE() << "no answer for " << label;
    return Answer{false, "\"no answer\""};
  }
  return *found;
}

std::vector<std::string> AnswerLog::order() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> labels;
  for (const auto& [l, a] : answers_) labels.push_back(l);
  return labels;
}

int AnswerLog::count(const std::string& label) const {
  std::lock_guard lock(mutex_);
  int n = 0;
  for (const auto& [l, a] : answers_) n += l == label ? 1 : 0;
  return n;
}

Answer DispatcherTest::call(const std::string& name, std::string_view args_json) {
  auto args = json::parse(args_json);
  EXPECT_TRUE(args.ok()) << args_json;
  // The counter is shared by every call in the process, so labels such as get_clip_info#1 and
  // get_clip_info#2 never collide within one log.
  static int serial = 0;
  std::string label = name + "#" + std::to_string(++serial);
  dispatcher.invoke(CommandCall{name, args.ok() ? *args : json::Value()}, log.responder(label));
  Answer answer = log.wait(label);
  // This counts only answers that have arrived by now, so a second answer that comes after wait
  // returned is not seen here.
  EXPECT_EQ(log.count(label), 1) << "answered more than once: " << label;
  return answer;
}

Answer DispatcherTest::call_rendering(const std::string& name, std::string_view args_json) {
  auto args = json::parse(args_json);
  EXPECT_TRUE(args.ok()) << args_json;
  const std::string label = name + "#rendering";
  // The state's cancel flag goes to within_render_limit, which uses it to stop the render once the
  // limit has passed.
  return within_render_limit(
      name,
      [&] {
        dispatcher.invoke(CommandCall{name, args.ok() ? *args : json::Value()},
                          log.responder(label));
        // Past the limit the watchdog stops the render, so the answer still comes.
        return log.wait(label, kRenderLimit + std::chrono::seconds(60));
      },
      state->cancel_flag.get());
}

Answer DispatcherTest::call_bytes(const std::string& name) {
  std::string label = name + "#bytes";
  // std::nullopt in place of an argument object: the command gets no parsed arguments at all.
  dispatcher.invoke(CommandCall{name, std::nullopt}, log.responder(label));
  return log.wait(label);
}

std::string error_of(const Answer& answer) {
  EXPECT_FALSE(answer.ok) << "expected a failure, got " << answer.json;
  auto text = json::parse(answer.json);
  // An error answer must be a JSON string; anything else returns "" and records a second failure.
  if (!text.ok() || !text->is_string()) {
    ADD_FAILURE() << "error is not a JSON string: " << answer.json;
    return "";
  }
  return text->as_string();
}

json::Value value_of(const Answer& answer) {
  EXPECT_TRUE(answer.ok) << "expected a value, got the error " << answer.json;
  auto value = json::parse(answer.json);
  EXPECT_TRUE(value.ok()) << answer.json;
  return value.ok() ? *value : json::Value();
}

}  // namespace morvale::testing
