#pragma once
// The command dispatcher: the nineteen commands of the page, their argument readers, the answer
// encoding, and which of them run at once on the calling thread and which as tasks on the worker
// pool. It keeps no state between calls apart from the pool.
//
// Threads: dispatch() and invoke() are called on the GTK thread (tests: any one thread), one
// call after another. Synchronous commands answer before dispatch() returns, on that thread.
// Asynchronous commands answer later from a worker thread; the responder must carry the answer
// to wherever it is needed (the host hops to the GTK thread). Only what answers at once (from
// memory, or a look at one of the program's own folders) is synchronous: whatever reads or writes
// a file or runs a tool may take seconds (a cold disk, a sync behind a run's writes, a project
// file of tens of megabytes, a probe of a live stream up to its time limit), and the window must
// answer meanwhile. The file commands run one at a time in the order they were called; the probes
// and the thumbnail in a lane that leaves the other tasks at least a quarter of the workers, and
// thumbnails that wait together are made by one ffmpeg run.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app.hpp"
#include "model/json.hpp"

namespace morvale {

// One command call as the page sent it.
struct CommandCall {
  std::string name;
  // The argument object; none when the page sent a raw bytes payload instead.
  std::optional<json::Value> args = json::Value(json::Object{});
};

// The one answer of a call. `json` is the answer's JSON text: the success value, or on failure the
// error text as a JSON string.
struct Answer {
  bool ok = false;
  std::string json;
};

// Receives the answer; called exactly once per handled call.
using Responder = std::function<void(Answer)>;

// Looks the managed AppState up in the state registry; null when it is not registered.
using StateLookup = std::function<std::shared_ptr<const AppState>()>;

// The failed answer carrying this error text.
Answer answer_error(std::string_view text);

// "Command {name} not found", the answer to a name that matches no command.
std::string command_not_found_text(std::string_view name);

class Dispatcher {
 public:
  // The app handle must outlive the dispatcher and every task it started. workers = 0 means one
  // worker per processor.
  Dispatcher(AppHandle& app, StateLookup state, std::size_t workers = 0);
  // Lets queued and running tasks finish, then joins the workers.
  ~Dispatcher();
  Dispatcher(const Dispatcher&) = delete;
  Dispatcher& operator=(const Dispatcher&) = delete;

  // Handles the call when its name is one of the commands (exactly, case-sensitively) and
  // returns true; returns false and does nothing otherwise.
  bool dispatch(CommandCall call, Responder respond);

  // dispatch(), answering "Command {name} not found" for an unknown name.
  void invoke(CommandCall call, Responder respond);

  // At shut-down: blocks until every file command called so far has ended, so a save asked for
  // before the window closed is written whole; but no longer than limit, past which a file
  // system that does not answer (a hung network mount) would keep a program without a window.
  void finish_file_work(std::chrono::milliseconds limit);

  // At shut-down: cancels every generation run in the process (not only this dispatcher's) and
  // blocks until each has ended, so its renders are stopped, its partial files deleted and its
  // work folder removed.
  void stop_every_generation_run();

 private:
  struct Pool;
  struct Thumbnails;
  AppHandle& app_;
  StateLookup state_;
  // Declared before the pool, so the workers, joined as the pool goes, never outlive it.
  std::unique_ptr<Thumbnails> thumbnails_;
  std::unique_ptr<Pool> pool_;
};

}  // namespace morvale
