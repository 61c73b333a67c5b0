/*
 * Copies a regular file by descriptor. open_regular opens the source without blocking and refuses
 * anything fstat does not show as regular, copy_bytes reads 64 KiB at a time, and write_all loops
 * over short writes. copy_file then closes the target explicitly so that a failing close is
 * reported. A failure after the target is opened leaves it created and perhaps partly written.
 */
#include "platform/file_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/fd.hpp"
#include "platform/os_error.hpp"

namespace morvale::platform {
namespace {

Error errno_error() {
  return fail(os_error_text(errno));
}

// The source opened without waiting (a FIFO would wait for a writer), checked as opened, and
// made blocking again for its reads.
Result<Fd> open_regular(const std::filesystem::path& source) {
  Fd fd(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) return errno_error();
  struct stat st {};
  // One errno-style code covers both a failing fstat and a source that is not a regular file,
  // which is reported as EINVAL.
  const int code = ::fstat(fd.get(), &st) != 0 ? errno : S_ISREG(st.st_mode) ? 0 : EINVAL;
  if (code != 0) return fail(os_error_text(code));
  (void)::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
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
  auto from = open_regular(source);
  if (!from) return std::move(from).take_error();
  Fd to(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!to.valid()) return errno_error();
  if (auto copied = copy_bytes(from->get(), to.get()); !copied) return copied;
  return to.close();
}

}  // namespace morvale::platform
