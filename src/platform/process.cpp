#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <cerrno>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/os_error.hpp"

extern char** environ;

namespace morvale::platform {
namespace {

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Owns both ends of one pipe until they are handed on. Both ends are close-on-exec, so a child
// started by another thread at the same moment never inherits them; the child's copy made by
// dup2 onto 1 or 2 is the only one that crosses exec.
struct PipeEnds {
  int read = -1;
  int write = -1;
  PipeEnds() = default;
  PipeEnds(const PipeEnds&) = delete;
  PipeEnds& operator=(const PipeEnds&) = delete;
  ~PipeEnds() {
    close_fd(read);
    close_fd(write);
  }
  int open() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return errno;
    read = fds[0];
    write = fds[1];
    return 0;
  }
};

struct FileActions {
  posix_spawn_file_actions_t actions;
  FileActions() { posix_spawn_file_actions_init(&actions); }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttr {
  posix_spawnattr_t attr;
  SpawnAttr() { posix_spawnattr_init(&attr); }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
  ~SpawnAttr() { posix_spawnattr_destroy(&attr); }
};

// The child starts with no blocked signals and default dispositions: an ignored SIGPIPE in this
// program must not make ffmpeg ignore it too.
int reset_signals(SpawnAttr& a) {
  sigset_t none;
  sigset_t all;
  sigemptyset(&none);
  sigfillset(&all);
  if (int e = posix_spawnattr_setsigmask(&a.attr, &none)) return e;
  if (int e = posix_spawnattr_setsigdefault(&a.attr, &all)) return e;
  return posix_spawnattr_setflags(&a.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

int connect_output(FileActions& fa, Stdio mode, PipeEnds& ends, int target) {
  if (mode == Stdio::null) {
    return posix_spawn_file_actions_addopen(&fa.actions, target, "/dev/null", O_WRONLY, 0);
  }
  if (int e = ends.open()) return e;
  return posix_spawn_file_actions_adddup2(&fa.actions, ends.write, target);
}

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

// Drains both pipes at once until both reach end of file, so a child that fills one of them
// while we would be blocked on the other can never stall.
// Reads both pipes to their ends. With a stop question, asks it at least every poll_ms and
// answers false as soon as it says yes; otherwise true once both pipes have ended.
Result<bool> drain_both(Pipe& out_pipe, Pipe& err_pipe, std::string& out, std::string& err,
                        const std::function<bool()>& stop = {}, int poll_ms = -1) {
  std::array<pollfd, 2> fds{pollfd{out_pipe.fd(), POLLIN, 0}, pollfd{err_pipe.fd(), POLLIN, 0}};
  std::array<std::string*, 2> sinks{&out, &err};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (stop && stop()) return false;
    if (::poll(fds.data(), fds.size(), stop ? poll_ms : -1) < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      Result<bool> more = read_some(fds[i].fd, *sinks[i]);
      if (!more) return std::move(more).take_error();
      if (!*more) fds[i].fd = -1;  // poll skips negative descriptors
    }
  }
  return true;
}

// Length of the well-formed UTF-8 sequence at s[i], or 0 with bad_len set to the length of the
// maximal ill-formed prefix to replace by one U+FFFD.
size_t utf8_sequence(std::string_view s, size_t i, size_t& bad_len) {
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) return 1;
  size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF)
    len = 2;
  else if (c >= 0xE0 && c <= 0xEF)
    len = 3, lo = c == 0xE0 ? 0xA0 : 0x80, hi = c == 0xED ? 0x9F : 0xBF;
  else if (c >= 0xF0 && c <= 0xF4)
    len = 4, lo = c == 0xF0 ? 0x90 : 0x80, hi = c == 0xF4 ? 0x8F : 0xBF;
  bad_len = 1;
  if (len == 0) return 0;
  for (size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) return 0;
    unsigned char lower = k == 1 ? lo : 0x80;
    unsigned char upper = k == 1 ? hi : 0xBF;
    if (b(i + k) < lower || b(i + k) > upper) return 0;
    bad_len = k + 1;
  }
  return len;
}

}  // namespace

Pipe& Pipe::operator=(Pipe&& o) noexcept {
  if (this != &o) {
    close_fd(fd_);
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

Pipe::~Pipe() {
  close_fd(fd_);
}

std::string Pipe::read_to_end() {
  std::string out;
  while (fd_ >= 0) {
    Result<bool> more = read_some(fd_, out);
    if (!more || !*more) break;
  }
  return out;
}

namespace {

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
  FileActions fa;
  SpawnAttr attr;
  PipeEnds out_ends, err_ends;
  int e = reset_signals(attr);
  if (!e) e = posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
  if (!e) e = connect_output(fa, options.out, out_ends, 1);
  if (!e) e = connect_output(fa, options.err, err_ends, 2);
  if (!e && options.cwd_fd >= 0)
    e = posix_spawn_file_actions_addfchdir_np(&fa.actions, options.cwd_fd);
  else if (!e && options.cwd)
    e = posix_spawn_file_actions_addchdir_np(&fa.actions, options.cwd->c_str());
  if (e) return fail(os_error_text(e));

  std::vector<char*> argv;
  for (const auto& a : options.argv) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // A bare name is looked up in PATH; anything with a slash is used as the path it is.
  bool search = options.argv[0].find('/') == std::string::npos;
  pid_t pid = -1;
  e = search ? posix_spawnp(&pid, argv[0], &fa.actions, &attr.attr, argv.data(), environ)
             : posix_spawn(&pid, argv[0], &fa.actions, &attr.attr, argv.data(), environ);
  if (e) return fail(os_error_text(e));

  Process p;
  p.pid_ = pid;
  close_fd(out_ends.write);
  close_fd(err_ends.write);
  p.out_ = Pipe(std::exchange(out_ends.read, -1));
  p.err_ = Pipe(std::exchange(err_ends.read, -1));
  return p;
}

Process::Process(Process&& o) noexcept
    : pid_(std::exchange(o.pid_, -1)),
      status_(o.status_),
      out_(std::move(o.out_)),
      err_(std::move(o.err_)) {}

Process& Process::operator=(Process&& o) noexcept {
  if (this != &o) {
    if (pid_ > 0 && !status_) {
      terminate();
      (void)wait();
    }
    pid_ = std::exchange(o.pid_, -1);
    status_ = o.status_;
    out_ = std::move(o.out_);
    err_ = std::move(o.err_);
  }
  return *this;
}

Process::~Process() {
  if (pid_ > 0 && !status_) {
    terminate();
    (void)wait();
  }
  pid_ = -1;
  status_.reset();
}

Result<std::optional<ExitStatus>> Process::try_wait() {
  if (status_ || pid_ <= 0) return status_;
  for (;;) {
    int raw = 0;
    pid_t r = ::waitpid(pid_, &raw, WNOHANG);
    if (r == 0) return std::optional<ExitStatus>();
    if (r == pid_) {
      status_ = decode_status(raw);
      return status_;
    }
    if (errno != EINTR) return fail(os_error_text(errno));
  }
}

Result<std::optional<ExitStatus>> Process::wait_for(std::chrono::milliseconds timeout) {
  auto state = try_wait();
  if (!state || *state) return state;
  // A pidfd becomes readable when the child ends, so the caller learns of the end at once
  // instead of at its next poll; without pidfd support this is a plain sleep.
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (fd >= 0) {
    pollfd ready{fd, POLLIN, 0};
    (void)::poll(&ready, 1, static_cast<int>(timeout.count()));
    ::close(fd);
  } else {
    std::this_thread::sleep_for(timeout);
  }
  return try_wait();
}

Result<ExitStatus> Process::wait() {
  if (status_) return *status_;
  if (pid_ <= 0) return fail(os_error_text(ECHILD));
  for (;;) {
    int raw = 0;
    if (::waitpid(pid_, &raw, 0) == pid_) {
      status_ = decode_status(raw);
      return *status_;
    }
    if (errno != EINTR) return fail(os_error_text(errno));
  }
}

void Process::terminate() {
  // Only while not yet reaped: after waitpid the number may already belong to someone else.
  if (pid_ > 0 && !status_) ::kill(pid_, SIGKILL);
}

Result<Output> run_to_completion(const std::vector<std::string>& argv,
                                 const std::optional<std::filesystem::path>& cwd) {
  return run_captured({argv, cwd, Stdio::pipe, Stdio::pipe});
}

Result<Output> run_captured(SpawnOptions options) {
  options.out = Stdio::pipe;
  options.err = Stdio::pipe;
  Result<Process> started = Process::spawn(options);
  if (!started) return std::move(started).take_error();
  Process& child = *started;
  Pipe out_pipe = child.take_stdout();
  Pipe err_pipe = child.take_stderr();
  Output result;
  // On a read failure the Process destructor kills and reaps the child.
  Result<bool> drained = drain_both(out_pipe, err_pipe, result.out, result.err);
  if (!drained) return std::move(drained).take_error();
  Result<ExitStatus> status = child.wait();
  if (!status) return std::move(status).take_error();
  result.status = *status;
  return result;
}

Result<std::optional<Output>> run_to_completion_unless(const std::vector<std::string>& argv,
                                                       const std::function<bool()>& stop,
                                                       std::chrono::milliseconds poll) {
  Result<Process> started = Process::spawn({argv, std::nullopt, Stdio::pipe, Stdio::pipe});
  if (!started) return std::move(started).take_error();
  Process& child = *started;
  Pipe out_pipe = child.take_stdout();
  Pipe err_pipe = child.take_stderr();
  Output result;
  Result<bool> drained = drain_both(out_pipe, err_pipe, result.out, result.err, stop,
                                    static_cast<int>(poll.count()));
  if (!drained) return std::move(drained).take_error();
  // The pipes end when the child does; a child that closed them early is still watched.
  for (bool stopped = !*drained; !stopped; stopped = stop && stop()) {
    Result<std::optional<ExitStatus>> ended = child.wait_for(poll);
    if (!ended) return std::move(ended).take_error();
    if (*ended) {
      result.status = **ended;
      return std::optional<Output>(std::move(result));
    }
  }
  child.terminate();
  (void)child.wait();
  return std::optional<Output>();
}

Status spawn_detached(const std::vector<std::string>& argv) {
  Result<Process> started = Process::spawn({argv, std::nullopt, Stdio::null, Stdio::null});
  if (!started) return std::move(started).take_error();
  // A waiting thread of its own reaps the child whenever it ends, so it never lingers as a
  // zombie and the caller never blocks on it.
  auto child = std::make_shared<Process>(std::move(started).value());
  try {
    std::thread([child] { (void)child->wait(); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: wait here rather than kill a viewer the user asked for.
    (void)child->wait();
  }
  return success();
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    size_t bad = 0;
    size_t len = utf8_sequence(bytes, i, bad);
    if (len > 0) {
      out.append(bytes.substr(i, len));
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      i += bad;
    }
  }
  return out;
}

}  // namespace morvale::platform
