#pragma once
// A time limit of its own for every real render in the tests (one ffmpeg render, a whole
// generation run, or a command that runs one), so that a render that never ends fails its test
// at once with a clear message instead of holding the test program until ctest gives up.
//
//   Status done = testing::within_render_limit("three clips joined", [&] {
//     return concat_clips(job, segments, scratch->file);
//   }, job.cancel_flag.get());
//   auto result = testing::within_render_limit("the 2 x 3 run", [&] {
//     return generate_combinations(app, state, config);
//   }, state.cancel_flag.get());
//
// When the limit has passed, the watchdog sets the cancel flag (when one is given) and kills
// every process this test program started, again every 100 ms, until the render comes back; the
// test then fails with "render did not finish within N s: <what>". A render that does not come
// back even so ends the test program with that message 30 s later.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace morvale::testing {

// Generous for the tiny clips the tests render on a loaded machine, and far below the per-test
// timeout that ctest applies (tests/CMakeLists.txt).
inline constexpr std::chrono::seconds kRenderLimit{120};

class RenderWatchdog {
 public:
  RenderWatchdog(std::string what, std::chrono::seconds limit, std::atomic<bool>* cancel_flag);
  RenderWatchdog(const RenderWatchdog&) = delete;
  RenderWatchdog& operator=(const RenderWatchdog&) = delete;
  ~RenderWatchdog();

  // The render is back: stops the watch and, when the limit had passed, fails the running test
  // with the message. Answers whether it had.
  bool finish();

 private:
  void watch();

  std::string what_;
  std::chrono::seconds limit_;
  std::atomic<bool>* cancel_flag_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool back_ = false;
  bool expired_ = false;
  std::thread thread_;
};

// Runs render() on the calling thread under the limit and answers what it answers.
template <class Render>
auto within_render_limit(std::string what, Render&& render,
                         std::atomic<bool>* cancel_flag = nullptr,
                         std::chrono::seconds limit = kRenderLimit) {
  RenderWatchdog watchdog(std::move(what), limit, cancel_flag);
  auto result = std::forward<Render>(render)();
  watchdog.finish();
  return result;
}

// The message of a render past its limit.
std::string render_limit_message(std::chrono::seconds limit, const std::string& what);

}  // namespace morvale::testing
