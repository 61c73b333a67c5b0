/*
 * Makes a folder refuse writes for the life of an object, and caps this process's file size.
 * ImmutableDir first tries the immutable attribute through ioctl and falls back to mode 0555 only
 * for a non-root user. It records which method it used so the destructor can undo it and refusal
 * can give the matching error text. FileSizeLimit lowers the soft RLIMIT_FSIZE and ignores
 * SIGXFSZ, restoring both on destruction.
 */
#include "support/readonly.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string>

namespace morvale::testing {
namespace {

// Sets or clears the immutable attribute; answers errno, 0 on success.
int set_immutable(const std::filesystem::path& dir, bool on) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int flags = 0;
  int err = 0;
  // Reads the current flags first so only the immutable bit changes; the errno of whichever call
  // failed is returned.
  if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
    err = errno;
  } else {
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) err = errno;
  }
  ::close(fd);
  return err;
}

}  // namespace

ImmutableDir::ImmutableDir(std::filesystem::path dir) : dir_(std::move(dir)) {
  const int err = set_immutable(dir_, true);
  if (err == 0) return;
  // Without the right to set the attribute, an ordinary user is kept out by the mode alone.
  if (::geteuid() != 0 && ::chmod(dir_.c_str(), 0555) == 0) {
    by_mode_ = true;
    return;
  }
  throw std::runtime_error("cannot make " + dir_.string() + " immutable: " + std::strerror(err));
}

ImmutableDir::~ImmutableDir() {
  if (by_mode_) {
    ::chmod(dir_.c_str(), 0755);
  } else {
    set_immutable(dir_, false);
  }
}

const char* ImmutableDir::refusal() const {
  // EACCES (13) goes with the mode, EPERM (1) with the attribute.
  return by_mode_ ? "Permission denied (os error 13)" : "Operation not permitted (os error 1)";
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  old_soft_ = limit.rlim_cur;
  // Only the soft limit changes; a value above the hard limit makes setrlimit fail and throw.
  limit.rlim_cur = bytes;
  if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) throw std::runtime_error("setrlimit failed");
  // Ignoring the signal turns a write past the limit into an EFBIG error instead of killing the
  // process.
  old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  limit.rlim_cur = old_soft_;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, old_handler_);
}

}  // namespace morvale::testing
