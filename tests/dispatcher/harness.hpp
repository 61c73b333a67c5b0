#pragma once
// Drives the dispatcher through its public entry the way the host does: one call after another
// from one thread, each answer collected (sync ones at once, async ones from the worker pool).

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dispatcher.hpp"
#include "model/json.hpp"
#include "support/test_app.hpp"

namespace morvale::testing {

// Every answer in the order it arrived, from whichever thread gave it.
class AnswerLog {
 public:
  Responder responder(std::string label);
  // Waits (up to `limit`) for the answer of the call with this label.
  Answer wait(const std::string& label, std::chrono::seconds limit = std::chrono::seconds(60));
  std::vector<std::string> order() const;
  int count(const std::string& label) const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::pair<std::string, Answer>> answers_;
};

class DispatcherTest : public ::testing::Test {
 protected:
  TestApp app;
  std::shared_ptr<AppState> state = std::make_shared<AppState>(AppState{"ffmpeg", "ffprobe"});
  bool managed = true;
  AnswerLog log;
  Dispatcher dispatcher{
      app, [this]() -> std::shared_ptr<const AppState> { return managed ? state : nullptr; }};

  // Sends one call (args as JSON text) and waits for its answer.
  Answer call(const std::string& name, std::string_view args_json = "{}");
  // The same for a call that renders for real (generate_combinations): the render has the tests'
  // limit, past which the state's cancel flag is set, its processes are killed and the test fails.
  Answer call_rendering(const std::string& name, std::string_view args_json);
  // The same, with a raw bytes payload in place of the argument object.
  Answer call_bytes(const std::string& name);
};

// The error text of a failed answer ("" and a test failure when it succeeded).
std::string error_of(const Answer& answer);
// The value of a successful answer (null and a test failure when it failed).
json::Value value_of(const Answer& answer);

}  // namespace morvale::testing
