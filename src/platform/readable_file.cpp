#include "platform/readable_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace morvale::platform {

ReadableFile ReadableFile::open(const std::filesystem::path& path) {
  if (path.native().find('\0') != std::string::npos) return ReadableFile(-1, 0, true);
  // O_NONBLOCK: opening a FIFO for reading would wait for a writer; O_NOCTTY: a terminal put at
  // the path must not become ours.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const bool no_file = errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == ENXIO ||
                         errno == ENODEV || errno == ENAMETOOLONG;
    return ReadableFile(-1, 0, no_file);
  }
  struct stat st {};
  const bool stated = ::fstat(fd, &st) == 0;
  if (!stated || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ReadableFile(-1, 0, stated);  // stated: a folder, a FIFO, a device or a socket
  }
  // Reads of a regular file never wait for a writer; blocking reads are the usual kind.
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return ReadableFile(fd, static_cast<std::uint64_t>(st.st_size), false);
}

std::size_t ReadableFile::read_at(std::uint64_t offset, std::span<std::byte> into) const {
  std::size_t filled = 0;
  while (filled < into.size()) {
    const ssize_t n = ::pread(fd_, into.data() + filled, into.size() - filled,
                              static_cast<off_t>(offset + filled));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  return filled;
}

ReadableFile::ReadableFile(ReadableFile&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), size_(o.size_), no_file_(o.no_file_) {}

ReadableFile& ReadableFile::operator=(ReadableFile&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(o.fd_, -1);
    size_ = o.size_;
    no_file_ = o.no_file_;
  }
  return *this;
}

ReadableFile::~ReadableFile() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace morvale::platform
