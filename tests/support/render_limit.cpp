/*
 * Guards a render with a time limit enforced on a watcher thread. The constructor starts watch(),
 * and either finish() or the destructor sets back_ under the mutex, notifies and joins. Only
 * finish reports a test failure. Once the limit passes, the watcher repeatedly sets the cancel
 * flag and kills every descendant process until back_ is set. If that does not happen within the
 * grace period, it ends the whole program.
 */
#include "support/render_limit.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

namespace morvale::testing {

namespace {

namespace fs = std::filesystem;

constexpr auto kKillInterval = std::chrono::milliseconds(100);
constexpr auto kGrace = std::chrono::seconds(30);

// Every process below this one (children of children too), from the parent ids in /proc: a
// stand-in tool's own children would otherwise keep a pipe open after the tool was killed.
std::vector<int> descendants() {
  std::multimap<int, int> children;  // parent -> child
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    // Only numeric names in /proc are processes; entries that vanish while being read are skipped.
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (command) state ppid ...": the command may hold spaces and parentheses.
    std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &parent) != 2) continue;
    children.emplace(parent, std::stoi(name));
  }
  std::vector<int> found;
  std::vector<int> pending{static_cast<int>(::getpid())};
  // Depth-first walk from this process through the parent-to-child map, collecting every level
  // below it.
  while (!pending.empty()) {
    int parent = pending.back();
    pending.pop_back();
    auto [from, to] = children.equal_range(parent);
    for (auto it = from; it != to; ++it) {
      found.push_back(it->second);
      pending.push_back(it->second);
    }
  }
  return found;
}

void kill_descendants() {
  for (int pid : descendants()) ::kill(pid, SIGKILL);
}

}  // namespace

std::string render_limit_message(std::chrono::seconds limit, const std::string& what) {
  // For example, 120 s and "clip" give "render did not finish within 120 s: clip".
  return "render did not finish within " + std::to_string(limit.count()) + " s: " + what;
}

RenderWatchdog::RenderWatchdog(std::string what, std::chrono::seconds limit,
                               std::atomic<bool>* cancel_flag)
    : what_(std::move(what)), limit_(limit), cancel_flag_(cancel_flag) {
  thread_ = std::thread([this] { watch(); });
}

RenderWatchdog::~RenderWatchdog() {
  {
    std::lock_guard lock(mutex_);
    back_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void RenderWatchdog::watch() {
  std::unique_lock lock(mutex_);
  // The predicate is true if back_ was set before or during the wait, so the render came back in
  // time.
  if (changed_.wait_for(lock, limit_, [this] { return back_; })) return;
  expired_ = true;
  const auto give_up = std::chrono::steady_clock::now() + kGrace;
  while (!back_) {
    if (std::chrono::steady_clock::now() >= give_up) {
      std::fprintf(stderr, "%s (it did not stop when its processes were killed)\n",
                   render_limit_message(limit_, what_).c_str());
      std::fflush(stderr);
      std::_Exit(EXIT_FAILURE);
    }
    // The lock is released while killing so finish() or the destructor can set back_ meanwhile.
    lock.unlock();
    if (cancel_flag_) cancel_flag_->store(true);
    kill_descendants();
    lock.lock();
    // Wakes early when back_ is set; otherwise kills again every 100 ms.
    changed_.wait_for(lock, kKillInterval, [this] { return back_; });
  }
}

bool RenderWatchdog::finish() {
  {
    std::lock_guard lock(mutex_);
    back_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
  // expired_ is read after join, so the watcher's write to it is visible here.
  if (expired_) ADD_FAILURE() << render_limit_message(limit_, what_);
  return expired_;
}

}  // namespace morvale::testing
