/*
 * Lets root-run tests act as another user through short-lived child processes and sets up files
 * and links owned by that user. make_folder and make_link set ownership after creating the object.
 * SharedRoot provides a traversable folder directly under "/". other_user_reaches, HeldFifoReader
 * and SwapLoop each fork a child that takes the other user's ids with become before doing its
 * work. The parent later kills and reaps the long-lived children with end_child.
 */
#include "support/other_user.hpp"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace morvale::testing {
namespace fs = std::filesystem;

bool can_act_as_other_users() {
  return ::geteuid() == 0;
}

fs::path make_folder(const fs::path& path, mode_t mode, uid_t owner) {
  // chmod last: mkdir's own mode passes through the umask.
  if (::mkdir(path.c_str(), 0700) != 0 ||
      ::chown(path.c_str(), owner, static_cast<gid_t>(-1)) != 0 || ::chmod(path.c_str(), mode) != 0)
    throw std::runtime_error("cannot make the folder " + path.string());
  return path;
}

fs::path make_link(const fs::path& link, const fs::path& target, uid_t owner) {
  if (::symlink(target.c_str(), link.c_str()) != 0 ||
      ::lchown(link.c_str(), owner, static_cast<gid_t>(-1)) != 0)
    throw std::runtime_error("cannot make the link " + link.string());
  return link;
}

SharedRoot::SharedRoot() {
  char name[] = "/morvale-two-users-XXXXXX";
  // mkdtemp fills in the XXXXXX in name in place; 0711 lets others pass through without listing
  // the folder.
  if (!::mkdtemp(name) || ::chmod(name, 0711) != 0)
    throw std::runtime_error("cannot make a folder under /");
  path_ = name;
}

SharedRoot::~SharedRoot() {
  std::error_code ec;
  // Errors are ignored so the destructor never throws.
  fs::remove_all(path_, ec);
}

namespace {

// Ends and reaps a child, whatever it does.
void end_child(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  int status = 0;
  // Retries only when interrupted by a signal; any other failure ends the loop.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

bool become(uid_t as) {
  // Supplementary groups and the gid must be dropped first, because once setuid gives up root the
  // other two calls are no longer permitted.
  return ::setgroups(0, nullptr) == 0 && ::setgid(as) == 0 && ::setuid(as) == 0;
}

}  // namespace

bool other_user_reaches(const fs::path& path, uid_t as) {
  // Converted before fork so the child does no allocation of its own.
  const std::string text = path.string();
  const pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    struct stat st {};
    ::_exit(become(as) && ::stat(text.c_str(), &st) == 0 ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Any other exit code or a death by signal counts as unreachable.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<std::string> why_no_second_user(const fs::path& place) {
  if (!can_act_as_other_users()) return std::string(kNeedsRoot);
  if (!other_user_reaches(place))
    return "the other user (uid " + std::to_string(kOtherUser) + ") cannot reach " +
           place.string() + ", so nothing they would do there can be tried";
  return std::nullopt;
}

HeldFifoReader::HeldFifoReader(const fs::path& fifo, uid_t as) {
  const std::string text = fifo.string();
  int ready[2];
  if (::pipe(ready) != 0) throw std::runtime_error("cannot make a pipe");
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("cannot start the reading process");
  if (pid_ == 0) {
    ::close(ready[0]);
    // O_NONBLOCK lets a read-only open of a FIFO return at once instead of waiting for a writer.
    if (!become(as) || ::open(text.c_str(), O_RDONLY | O_NONBLOCK) < 0) ::_exit(1);
    (void)::write(ready[1], "r", 1);
    // The child never closes the descriptor, so the FIFO stays held open until the parent kills
    // it.
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char got = 0;
  const ssize_t n = ::read(ready[0], &got, 1);
  ::close(ready[0]);
  // n is 0 when the child exited early, so there is nothing to wait for but its reaping.
  if (n != 1) {
    end_child(pid_);
    throw std::runtime_error("the other user could not open the FIFO " + text);
  }
}

HeldFifoReader::~HeldFifoReader() {
  end_child(pid_);
}

SwapLoop::SwapLoop(const fs::path& a, const fs::path& b, uid_t as) {
  // Only system calls between fork and the end: the test program has other threads.
  const std::string first = a.string(), second = b.string();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("cannot start the swapping process");
  // The parent returns at once; everything below runs only in the child.
  if (pid_ > 0) return;
  if (!become(as)) ::_exit(1);
  for (;;)
    ::syscall(SYS_renameat2, AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE);
}

SwapLoop::~SwapLoop() {
  end_child(pid_);
}

}  // namespace morvale::testing
