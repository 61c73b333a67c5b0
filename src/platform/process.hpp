#pragma once
// Child processes: an argument vector (never a shell), standard input from the null device,
// each output stream captured, silenced or handed to the caller as a pipe. A child gets its three
// standard streams and the descriptors named in SpawnOptions::inherit, nothing else: every other
// descriptor of this process (a library's own, or one opened without close-on-exec) is closed in
// the child before the program starts.
// Process owns its child: destroying a Process that still runs kills and reaps it, so no child
// is left behind and none becomes a zombie. A child also dies with the program, however the
// program ends (a crash or SIGKILL included), unless it is started to outlive it; a thread that
// starts a child and then ends does not take the child with it. Thread safety: one Process is used
// by one thread at a time; different Processes are independent.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/result.hpp"
#include "platform/fd.hpp"

namespace morvale::platform {

// The name by which a child opens the descriptor SpawnOptions::inherit[i]: "/dev/fd/3" for the
// first.
inline std::string inherited_fd_path(std::size_t i) {
  return "/dev/fd/" + std::to_string(3 + i);
}

// How a child's standard output or error is connected.
enum class Stdio { null, pipe };

struct SpawnOptions {
  // argv[0] is the program: a path, or a bare name searched in PATH.
  std::vector<std::string> argv;
  std::optional<std::filesystem::path> cwd;
  Stdio out = Stdio::null;
  Stdio err = Stdio::null;
  // An open folder (OpenFolder::fd) the child starts in, in place of cwd; the caller keeps it
  // open until spawn returns. The child then reaches that very folder by relative names, even
  // when its path has come to name another one.
  int cwd_fd = -1;
  // False for a program the user keeps after this one has gone (a file manager).
  bool end_with_parent = true;
  // Open descriptors handed to the child besides its standard streams: inherit[i] is descriptor
  // 3 + i in the child, whatever its number here (so the child can be given "/dev/fd/3" for the
  // first). They need not be inheritable (close-on-exec is fine) and stay open here; the caller
  // keeps them open until spawn returns. This is the only way a descriptor reaches a child.
  std::vector<int> inherit = {};
  // True for the tool runs that keep every core busy for long, a run's renders and the probes
  // and thumbnails of a board of a thousand clips: they run at a lower CPU priority than the
  // program, so the window keeps painting and answering meanwhile. The short runs of a render's
  // steps (the music's decode, the sound's start, the poster) and programs the user works with
  // (a file manager) keep the program's own.
  bool lower_priority = false;
};

struct ExitStatus {
  bool exited = false;  // true: ended by exit(code); false: killed by signal
  int code = 0;
  int signal = 0;
  bool success() const { return exited && code == 0; }
};

// Move-only owner of the read end of a pipe.
class Pipe {
 public:
  Pipe() = default;
  explicit Pipe(Fd fd) : fd_(std::move(fd)) {}
  bool valid() const { return fd_.valid(); }
  int fd() const { return fd_.get(); }

 private:
  Fd fd_;
};

class Process {
 public:
  // Starts the child. Failure texts: "{system message} (os error {code})"; an argument or folder
  // holding a NUL character, which the child would see cut short, is refused with
  // "an argument contains a NUL character" and nothing is started.
  static Result<Process> spawn(const SpawnOptions& options);

  Process(Process&& o) noexcept;
  Process& operator=(Process&& o) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  int pid() const { return pid_; }
  Pipe take_stdout() { return std::move(out_); }
  Pipe take_stderr() { return std::move(err_); }

  // Without blocking: the exit status once the child has ended, none while it runs.
  Result<std::optional<ExitStatus>> try_wait();
  // Waits at most `timeout` for the child to end and returns as soon as it has: the exit status,
  // or none when it still runs after the timeout.
  Result<std::optional<ExitStatus>> wait_for(std::chrono::milliseconds timeout);
  Result<ExitStatus> wait();
  // Kills the child (SIGKILL); wait() or try_wait() then reaps it.
  void kill();

 private:
  Process() = default;
  Result<bool> reap(int flags);
  int pid_ = -1;
  bool held_in_job_ = false;  // stopped and continued with the program (hold_in_job)
  std::optional<ExitStatus> status_;
  Pipe out_;
  Pipe err_;
};

struct Output {
  ExitStatus status;
  std::string out;         // raw bytes
  std::string err;         // raw bytes
  bool timed_out = false;  // it ran past the time limit and was killed (status: SIGKILL)
  bool stopped = false;    // the watch's stop answered true and it was killed (status: SIGKILL)
  // Set when a pipe could not be read: its reading ended there, with what it gave until then.
  std::optional<std::string> read_failure;
};

// What a drain watches besides the child's pipes.
struct RunWatch {
  // Asked at least every `poll` while the child runs; once it answers true the child is killed.
  std::function<bool()> stop;
  std::chrono::milliseconds poll{100};
  // A child still running when it is up is killed.
  std::optional<std::chrono::milliseconds> time_limit;
};

// The one way a child is watched to its end: reads its piped streams (those not taken) at once,
// so neither pipe can fill while the other is read, until both end, asks stop and looks at the
// time limit meanwhile, kills a child stopped or past its limit, and reaps it. A pipe that cannot
// be read is closed (the child is not left blocked on it) and named in read_failure; the run goes
// on. Failure: the system's text when the child cannot be waited for (a killed child whose reap
// fails counts as killed by SIGKILL). Blocks the calling thread.
Result<Output> drain_until_end(Process& child, const RunWatch& watch);

// Runs to completion with both streams captured through drain_until_end; a read failure is the
// answer's failure. With a time limit, a child still running when it is up is killed and reaped,
// and the answer has timed_out set with what the child had written so far.
Result<Output> run_to_completion(
    const std::vector<std::string>& argv,
    const std::optional<std::filesystem::path>& cwd = std::nullopt,
    std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

// The cause for a run stopped at its time limit: "timed out after 60 seconds" (or "... 250 ms"
// for a limit that is not whole seconds).
std::string time_limit_text(std::chrono::milliseconds limit);

// The same with every option of a spawn; both streams are captured whatever options says.
Result<Output> run_captured(SpawnOptions options,
                            std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

// The same, while stop() is asked at least every `poll`: once it answers true the child is
// killed and reaped, and the answer is none. A time limit works as in run_to_completion.
Result<std::optional<Output>> run_to_completion_unless(
    const std::vector<std::string>& argv, const std::function<bool()>& stop,
    std::chrono::milliseconds poll,
    std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

// run_to_completion_unless with every option of a spawn; both streams are captured.
Result<std::optional<Output>> run_captured_unless(
    SpawnOptions options, const std::function<bool()>& stop, std::chrono::milliseconds poll,
    std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

// Starts a child that outlives the program (a file manager through xdg-open) and gives it up to
// `settle` to end: its exit status when it ended by then (a launcher that could not do its
// work), none when it still runs, in which case it is reaped in the background so it never
// becomes a zombie. Blocks for at most `settle`.
Result<std::optional<ExitStatus>> spawn_detached_settled(const std::vector<std::string>& argv,
                                                         std::chrono::milliseconds settle);

}  // namespace morvale::platform
