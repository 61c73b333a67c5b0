#include "platform/file_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/os_error.hpp"

namespace morvale::platform {
namespace {

// Owns one open descriptor.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now so that a failing close (a full disk on some file systems) is seen.
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

Error errno_error() {
  return fail(os_error_text(errno));
}

// The source opened without waiting (a FIFO would wait for a writer), checked as opened, and
// made blocking again for its reads.
Result<int> open_regular(const std::filesystem::path& source) {
  const int fd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno_error();
  struct stat st {};
  const int code = ::fstat(fd, &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (code != 0) {
    ::close(fd);
    return fail(os_error_text(code));
  }
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

Status write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno_error();
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return success();
}

Status copy_bytes(int from, int to) {
  std::array<char, 64 * 1024> buffer;
  for (;;) {
    const ssize_t n = ::read(from, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno_error();
    if (n == 0) return success();
    if (auto written = write_all(to, buffer.data(), static_cast<std::size_t>(n)); !written)
      return written;
  }
}

}  // namespace

Status copy_file(const std::filesystem::path& source, const std::filesystem::path& target) {
  auto opened = open_regular(source);
  if (!opened) return std::move(opened).take_error();
  Fd from(*opened);
  Fd to(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (to.get() < 0) return errno_error();
  if (auto copied = copy_bytes(from.get(), to.get()); !copied) return copied;
  if (to.close() != 0) return errno_error();
  return success();
}

}  // namespace morvale::platform
