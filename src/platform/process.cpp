#include "platform/process.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/os_error.hpp"
#include "platform/session.hpp"
#include "platform/thread.hpp"

extern char** environ;

namespace morvale::platform {
namespace {

// Owns both ends of one pipe until they are handed on. Both ends are close-on-exec, so a child
// started by another thread at the same moment never inherits them; the child's copy made by
// dup2 onto 1 or 2 is the only one that crosses exec.
struct PipeEnds {
  Fd read;
  Fd write;
  int open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    read.reset(fds[0]);
    write.reset(fds[1]);
    return 0;
  }
};

ExitStatus decode_status(int raw) {
  ExitStatus s;
  if (WIFEXITED(raw)) {
    s.exited = true;
    s.code = WEXITSTATUS(raw);
  } else if (WIFSIGNALED(raw)) {
    s.signal = WTERMSIG(raw);
  }
  return s;
}

// Reads what is available on fd into out; false once the writer has closed its end.
Result<bool> read_some(int fd, std::string& out) {
  std::array<char, 65536> buf;
  for (;;) {
    ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n > 0) {
      out.append(buf.data(), static_cast<size_t>(n));
      return true;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno == EAGAIN) return true;
    return fail(os_error_text(errno));
  }
}

using Clock = std::chrono::steady_clock;

// What a run watches besides its pipes: a stop question, asked at least every poll_ms, and a
// deadline.
struct Watch {
  std::function<bool()> stop;
  int poll_ms = -1;
  std::optional<Clock::time_point> deadline;

  bool stopped() const { return stop && stop(); }
  bool past_deadline() const { return deadline && Clock::now() >= *deadline; }
  // How long one wait may last before the next look: -1 for as long as it takes.
  int wait_ms() const {
    int ms = stop ? poll_ms : -1;
    if (deadline) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
      const int left_ms = static_cast<int>(std::clamp<long long>(left.count(), 0, 1 << 30));
      ms = ms < 0 ? left_ms : std::min(ms, left_ms);
    }
    return ms;
  }
};

enum class Ending { ended, stopped, timed_out };

// Drains both pipes at once until both reach end of file, so a child that fills one of them
// while we would be blocked on the other can never stall; or until the watch says to stop. A
// pipe that cannot be read is closed there (so the child is not left blocked on it) with the
// cause kept in read_failure; what it gave until then stays.
Ending drain_both(std::array<Pipe, 2>& pipes, Output& into, const Watch& watch) {
  std::array<pollfd, 2> fds{pollfd{pipes[0].fd(), POLLIN, 0}, pollfd{pipes[1].fd(), POLLIN, 0}};
  std::array<std::string*, 2> sinks{&into.out, &into.err};
  auto close_pipe = [&](std::size_t i, std::string cause) {
    if (!into.read_failure) into.read_failure = std::move(cause);
    pipes[i] = Pipe();
    fds[i].fd = -1;  // poll skips negative descriptors
  };
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (watch.stopped()) return Ending::stopped;
    if (watch.past_deadline()) return Ending::timed_out;
    if (::poll(fds.data(), fds.size(), watch.wait_ms()) < 0) {
      if (errno == EINTR) continue;
      const std::string cause = os_error_text(errno);
      for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].fd >= 0) close_pipe(i, cause);
      }
      break;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      Result<bool> more = read_some(fds[i].fd, *sinks[i]);
      if (!more)
        close_pipe(i, more.error());
      else if (!*more)
        fds[i].fd = -1;
    }
  }
  return Ending::ended;
}

}  // namespace

namespace {

// ---- starting a child ----
//
// Children are started by clone(CLONE_VM | CLONE_VFORK), as posix_spawn does, because the child
// has to run one step posix_spawn cannot: asking the kernel to kill it when its parent goes
// (PR_SET_PDEATHSIG), so that no ffmpeg outlives a program that crashed or was killed. The
// kernel ties that request to the thread that started the child, not to the process, so every
// child is started from one thread that lives as long as the program: a worker thread that
// starts a child and then ends must not take the child with it.

// Everything the child needs, prepared by the parent: between clone and exec the child shares
// the parent's memory and may only make system calls.
struct ChildPlan {
  std::vector<std::string> programs;  // the paths to try in order (one, or the PATH candidates)
  char* const* argv = nullptr;
  const char* cwd = nullptr;
  int cwd_fd = -1;  // an open folder to start in, in place of cwd
  int out = -1;     // write end for standard output, or -1 for the null device
  int err = -1;
  bool end_with_parent = true;
  std::vector<int> inherit;  // the descriptors to hand on, in the order of their numbers from 3
  std::vector<int> moved;    // room for the child's copies of them, one each
  bool lower_priority = false;
  pid_t parent = 0;
  int error = 0;  // the child's errno when it could not start the program
};

// How far below the program a render runs: far enough that the window's few threads win the
// processor against a run's four renders and their many threads.
constexpr int background_niceness = 10;

// In the child: a session of its own, and so a scheduling group of its own, at the lower
// priority. The kernel shares the processors between groups before it shares them between the
// threads inside one, so within the program's group a render's many threads would outweigh the
// window's few whatever their niceness; as a group of its own the render is one weight, and a
// light one. The niceness itself (relative to ours, so a program started at a lower priority
// keeps its children below it too) holds where the kernel makes no such groups.
void lower_priority() {
  (void)::nice(background_niceness);
  if (::setsid() == -1) return;
  const int group = ::open("/proc/self/autogroup", O_WRONLY | O_CLOEXEC);
  if (group < 0) return;
  static constexpr char kNiceness[] = "10";
  static_assert(background_niceness == 10);
  (void)!::write(group, kNiceness, sizeof kNiceness - 1);
  ::close(group);
}

// Puts the descriptor `fd` (or the null device when fd < 0) at `target`.
bool place_fd(int fd, int target, int null_flags) {
  if (fd < 0) {
    fd = ::open("/dev/null", null_flags | O_CLOEXEC);
    if (fd < 0) return false;
  }
  if (fd == target) return ::fcntl(fd, F_SETFD, 0) == 0;  // keep it across exec
  return ::dup2(fd, target) == target;
}

// Copies every descriptor to hand on above all the numbers they are to take, so that placing
// one at 3 + i can never overwrite another still waiting to be placed (or a standard stream).
bool lift_inherited(ChildPlan& plan) {
  const int above = 3 + static_cast<int>(plan.inherit.size());
  for (size_t i = 0; i < plan.inherit.size(); ++i) {
    plan.moved[i] = ::fcntl(plan.inherit[i], F_DUPFD_CLOEXEC, above);
    if (plan.moved[i] < 0) return false;
  }
  return true;
}

bool place_inherited(const ChildPlan& plan) {
  for (size_t i = 0; i < plan.moved.size(); ++i) {
    if (::dup2(plan.moved[i], 3 + static_cast<int>(i)) < 0) return false;
  }
  return true;
}

// Closes every descriptor from `lowest` up. Where close_range is missing (kernels before 5.9) or
// refused (a container's system-call filter), the open ones are read from /proc/self/fd with bare
// system calls: the child shares our memory and may not allocate.
bool close_from(int lowest) {
  if (::close_range(static_cast<unsigned>(lowest), ~0U, 0) == 0) return true;
  const int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return false;
  alignas(8) char buf[4096];
  for (;;) {
    const long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buf + at);
      at += entry->d_reclen;
      int fd = 0;
      const char* c = entry->d_name;
      for (; *c >= '0' && *c <= '9'; ++c) fd = fd * 10 + (*c - '0');
      if (*c == '\0' && c != entry->d_name && fd >= lowest && fd != dir) ::close(fd);
    }
  }
  ::close(dir);
  return true;
}

// An errno that ends the search through PATH; the others say "not in this folder".
bool ends_search(int e) {
  return e != ENOENT && e != ENOTDIR && e != EACCES && e != ESTALE && e != ENODEV && e != ETIMEDOUT;
}

int child_main(void* arg) {
  auto* plan = static_cast<ChildPlan*>(arg);
  // Default dispositions: an ignored SIGPIPE here must not make ffmpeg ignore it too.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) (void)::sigaction(sig, &dfl, nullptr);
  if (plan->end_with_parent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
      plan->error = errno;
      ::_exit(127);
    }
    // The parent may have died before the request took hold; then nobody would kill us.
    if (::getppid() != plan->parent) ::_exit(127);
  }
  if (!lift_inherited(*plan) || !place_fd(-1, 0, O_RDONLY) || !place_fd(plan->out, 1, O_WRONLY) ||
      !place_fd(plan->err, 2, O_WRONLY) || (plan->cwd_fd >= 0 && ::fchdir(plan->cwd_fd) != 0) ||
      (plan->cwd_fd < 0 && plan->cwd && ::chdir(plan->cwd) != 0) || !place_inherited(*plan) ||
      !close_from(3 + static_cast<int>(plan->inherit.size()))) {
    plan->error = errno;
    ::_exit(127);
  }
  if (plan->lower_priority) lower_priority();
  give_child_its_open_file_limit();
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  int error = ENOENT;
  bool denied = false;
  for (const auto& program : plan->programs) {
    ::execve(program.c_str(), plan->argv, environ);
    error = errno;
    denied = denied || error == EACCES;
    if (ends_search(error)) break;
  }
  plan->error = denied && !ends_search(error) ? EACCES : error;
  ::_exit(127);
}

// The files a bare name may stand for, in PATH order (the system default when PATH is unset).
std::vector<std::string> path_candidates(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path ? path : "/bin:/usr/bin";
  std::vector<std::string> out;
  for (;;) {
    const size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    out.push_back((dir.empty() ? std::string(".") : std::string(dir)) + "/" + name);
    if (colon == std::string_view::npos) break;
    dirs.remove_prefix(colon + 1);
  }
  return out;
}

// The one thread that starts children; created on first use, never ended, never destroyed (it
// may still be waiting when the program exits).
class Starter {
 public:
  static Result<Starter*> get() {
    static std::mutex mutex;
    static Starter* instance = nullptr;
    std::lock_guard lock(mutex);
    if (instance) return instance;
    auto* starter = new Starter;
    try {
      std::thread([starter] { starter->loop(); }).detach();
    } catch (const std::system_error& e) {
      delete starter;
      return fail(os_error_text(e.code()));
    }
    return instance = starter;
  }

  // Starts the child on the starter thread: its pid, or the errno of the failure.
  Result<pid_t> start(ChildPlan& plan) {
    std::packaged_task<Result<pid_t>()> task([this, &plan] { return clone_child(plan); });
    auto done = task.get_future();
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(task));
    }
    ready_.notify_one();
    return done.get();
  }

 private:
  void loop() {
    // Signals go to other threads: no handler can run in a child that still shares our memory.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    for (;;) {
      std::packaged_task<Result<pid_t>()> task;
      {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !queue_.empty(); });
        task = std::move(queue_.front());
        queue_.pop_front();
      }
      task();
    }
  }

  Result<pid_t> clone_child(ChildPlan& plan) {
    constexpr size_t stack_size = 256 * 1024;
    if (!stack_) {
      void* mem = ::mmap(nullptr, stack_size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
      if (mem == MAP_FAILED) return fail(os_error_text(errno));
      stack_ = static_cast<char*>(mem);
    }
    plan.parent = ::getpid();
    plan.error = 0;
    // CLONE_VFORK: we resume once the child has called exec or exited, so plan.error is final.
    const pid_t pid =
        ::clone(child_main, stack_ + stack_size, CLONE_VM | CLONE_VFORK | SIGCHLD, &plan);
    if (pid < 0) return fail(os_error_text(errno));
    if (plan.error != 0) {
      int raw = 0;
      while (::waitpid(pid, &raw, 0) < 0 && errno == EINTR) {
      }
      return fail(os_error_text(plan.error));
    }
    return pid;
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::packaged_task<Result<pid_t>()>> queue_;
  char* stack_ = nullptr;
};

bool holds_nul(const SpawnOptions& options) {
  for (const auto& a : options.argv) {
    if (a.find('\0') != std::string::npos) return true;
  }
  return options.cwd && options.cwd->native().find('\0') != std::string::npos;
}

}  // namespace

Result<Process> Process::spawn(const SpawnOptions& options) {
  if (options.argv.empty()) return fail(os_error_text(EINVAL));
  if (holds_nul(options)) return fail("an argument contains a NUL character");
  auto starter = Starter::get();
  if (!starter) return std::move(starter).take_error();
  PipeEnds out_ends, err_ends;
  if (options.out == Stdio::pipe) {
    if (int e = out_ends.open()) return fail(os_error_text(e));
  }
  if (options.err == Stdio::pipe) {
    if (int e = err_ends.open()) return fail(os_error_text(e));
  }
  std::vector<char*> argv;
  for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  ChildPlan plan;
  // A bare name is looked up in PATH; anything with a slash is used as the path it is.
  const std::string& program = options.argv[0];
  plan.programs = program.find('/') == std::string::npos ? path_candidates(program)
                                                         : std::vector<std::string>{program};
  plan.argv = argv.data();
  plan.cwd = options.cwd ? options.cwd->c_str() : nullptr;
  plan.cwd_fd = options.cwd_fd;
  plan.out = out_ends.write.get();
  plan.err = err_ends.write.get();
  plan.end_with_parent = options.end_with_parent;
  plan.inherit = options.inherit;
  plan.moved.assign(options.inherit.size(), -1);
  plan.lower_priority = options.lower_priority;
  auto pid = (*starter)->start(plan);
  if (!pid) return std::move(pid).take_error();

  Process p;
  p.pid_ = *pid;
  // In a session of its own, the child is in no job of the terminal's: it stops with ours.
  p.held_in_job_ = options.lower_priority;
  if (p.held_in_job_) hold_in_job(p.pid_);
  out_ends.write.reset();
  err_ends.write.reset();
  p.out_ = Pipe(std::move(out_ends.read));
  p.err_ = Pipe(std::move(err_ends.read));
  return p;
}

Process::Process(Process&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      held_in_job_(std::exchange(o.held_in_job_, false)),
      status_(o.status_),
      out_(std::move(o.out_)),
      err_(std::move(o.err_)) {}

Process& Process::operator=(Process&& o) noexcept {
  if (this != &o) {
    if (pid_ > 0 && !status_) {
      kill();
      (void)wait();
    }
    pid_ = std::exchange(o.pid_, -1);
    held_in_job_ = std::exchange(o.held_in_job_, false);
    status_ = o.status_;
    out_ = std::move(o.out_);
    err_ = std::move(o.err_);
  }
  return *this;
}

Process::~Process() {
  if (pid_ > 0 && !status_) {
    kill();
    (void)wait();
  }
  pid_ = -1;
  status_.reset();
}

// Reaps the child once it has ended, waiting for that unless WNOHANG is in flags: true once
// reaped, false while it runs. A child held in our job is let go of between its end and its
// reaping, so a Ctrl+Z meanwhile cannot reach another process given its number.
Result<bool> Process::reap(int flags) {
  int raw = 0;
  if (held_in_job_) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT | flags) != 0) {
      if (errno != EINTR) return fail(os_error_text(errno));
    }
    if (info.si_pid == 0) return false;
    let_go_from_job(pid_);
    held_in_job_ = false;
    flags &= ~WNOHANG;  // it has ended: the reaping below returns at once
  }
  for (;;) {
    const pid_t r = ::waitpid(pid_, &raw, flags);
    if (r == 0) return false;
    if (r == pid_) {
      status_ = decode_status(raw);
      return true;
    }
    if (errno != EINTR) return fail(os_error_text(errno));
  }
}

Result<std::optional<ExitStatus>> Process::try_wait() {
  if (status_ || pid_ <= 0) return status_;
  Result<bool> reaped = reap(WNOHANG);
  if (!reaped) return std::move(reaped).take_error();
  return status_;
}

Result<std::optional<ExitStatus>> Process::wait_for(std::chrono::milliseconds timeout) {
  auto state = try_wait();
  if (!state || *state) return state;
  // A pidfd becomes readable when the child ends, so the caller learns of the end at once
  // instead of at its next poll; without pidfd support this is a plain sleep.
  const Fd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0)));
  if (pidfd.valid()) {
    pollfd ready{pidfd.get(), POLLIN, 0};
    (void)::poll(&ready, 1, static_cast<int>(timeout.count()));
  } else {
    std::this_thread::sleep_for(timeout);
  }
  return try_wait();
}

Result<ExitStatus> Process::wait() {
  if (status_) return *status_;
  if (pid_ <= 0) return fail(os_error_text(ECHILD));
  Result<bool> reaped = reap(0);
  if (!reaped) return std::move(reaped).take_error();
  return *status_;
}

void Process::kill() {
  // Only while not yet reaped: after waitpid the number may already belong to someone else.
  if (pid_ > 0 && !status_) ::kill(pid_, SIGKILL);
}

namespace {

std::optional<Clock::time_point> deadline_after(std::optional<std::chrono::milliseconds> limit) {
  if (!limit) return std::nullopt;
  return Clock::now() + *limit;
}

}  // namespace

Result<Output> drain_until_end(Process& child, const RunWatch& run_watch) {
  const Watch watch{run_watch.stop, static_cast<int>(run_watch.poll.count()),
                    deadline_after(run_watch.time_limit)};
  std::array<Pipe, 2> pipes{child.take_stdout(), child.take_stderr()};
  Output result;
  Ending ending = drain_both(pipes, result, watch);
  // The pipes end when the child does; a child that closed them early is still watched.
  while (ending == Ending::ended && (watch.stop || watch.deadline)) {
    Result<std::optional<ExitStatus>> ended =
        child.wait_for(std::chrono::milliseconds(watch.wait_ms()));
    if (!ended) return std::move(ended).take_error();
    if (*ended) break;
    if (watch.stopped())
      ending = Ending::stopped;
    else if (watch.past_deadline())
      ending = Ending::timed_out;
  }
  result.stopped = ending == Ending::stopped;
  result.timed_out = ending == Ending::timed_out;
  if (ending != Ending::ended) {
    child.kill();
    Result<ExitStatus> reaped = child.wait();
    result.status = reaped ? *reaped : ExitStatus{false, 0, SIGKILL};
    return result;
  }
  Result<ExitStatus> reaped = child.wait();
  if (!reaped) return std::move(reaped).take_error();
  result.status = *reaped;
  return result;
}

namespace {

// Runs the child with both streams captured until it ends or the watch has it killed.
Result<Output> run_watched(SpawnOptions options, const RunWatch& watch) {
  options.out = Stdio::pipe;
  options.err = Stdio::pipe;
  Result<Process> started = Process::spawn(options);
  if (!started) return std::move(started).take_error();
  Result<Output> run = drain_until_end(*started, watch);
  if (run && run->read_failure) return fail(*run->read_failure);
  return run;
}

}  // namespace

Result<Output> run_to_completion(const std::vector<std::string>& argv,
                                 const std::optional<std::filesystem::path>& cwd,
                                 std::optional<std::chrono::milliseconds> time_limit) {
  return run_captured({argv, cwd, Stdio::pipe, Stdio::pipe}, time_limit);
}

Result<Output> run_captured(SpawnOptions options,
                            std::optional<std::chrono::milliseconds> time_limit) {
  return run_watched(std::move(options), RunWatch{{}, {}, time_limit});
}

Result<std::optional<Output>> run_to_completion_unless(
    const std::vector<std::string>& argv, const std::function<bool()>& stop,
    std::chrono::milliseconds poll, std::optional<std::chrono::milliseconds> time_limit) {
  return run_captured_unless({argv, std::nullopt, Stdio::pipe, Stdio::pipe}, stop, poll,
                             time_limit);
}

Result<std::optional<Output>> run_captured_unless(
    SpawnOptions options, const std::function<bool()>& stop, std::chrono::milliseconds poll,
    std::optional<std::chrono::milliseconds> time_limit) {
  Result<Output> run = run_watched(std::move(options), RunWatch{stop, poll, time_limit});
  if (!run) return std::move(run).take_error();
  if (run->stopped) return std::optional<Output>();
  return std::optional<Output>(std::move(run).value());
}

namespace {

Result<Process> spawn_outliving(const std::vector<std::string>& argv) {
  // The viewer is the user's, not part of our work: it stays when the program ends.
  SpawnOptions options{argv, std::nullopt, Stdio::null, Stdio::null};
  options.end_with_parent = false;
  return Process::spawn(options);
}

// A waiting thread of its own reaps the child whenever it ends, so it never lingers as a zombie
// and the caller never blocks on it. With no thread to spare it is waited for here, rather than
// a viewer the user asked for killed.
void reap_in_background(Process child) {
  auto owned = std::make_shared<Process>(std::move(child));
  std::thread reaper = thread_or_here([owned] { (void)owned->wait(); });
  if (reaper.joinable()) reaper.detach();
}

}  // namespace

Result<std::optional<ExitStatus>> spawn_detached_settled(const std::vector<std::string>& argv,
                                                         std::chrono::milliseconds settle) {
  Result<Process> started = spawn_outliving(argv);
  if (!started) return std::move(started).take_error();
  Process child = std::move(started).value();
  Result<std::optional<ExitStatus>> ended = child.wait_for(settle);
  if (ended && *ended) return ended;
  reap_in_background(std::move(child));
  return std::optional<ExitStatus>();
}

std::string time_limit_text(std::chrono::milliseconds limit) {
  const auto ms = limit.count();
  if (ms % 1000 != 0) return "timed out after " + std::to_string(ms) + " ms";
  const auto secs = ms / 1000;
  return "timed out after " + std::to_string(secs) + (secs == 1 ? " second" : " seconds");
}

}  // namespace morvale::platform
