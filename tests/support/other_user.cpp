#include "support/other_user.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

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

SwapLoop::SwapLoop(const fs::path& a, const fs::path& b, uid_t as) {
  // Only system calls between fork and the end: the test program has other threads.
  const std::string first = a.string(), second = b.string();
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("cannot start the swapping process");
  if (pid_ > 0) return;
  if (::setgid(as) != 0 || ::setuid(as) != 0) ::_exit(1);
  for (;;)
    ::syscall(SYS_renameat2, AT_FDCWD, first.c_str(), AT_FDCWD, second.c_str(), RENAME_EXCHANGE);
}

SwapLoop::~SwapLoop() {
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace morvale::testing
