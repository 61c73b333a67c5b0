#include "platform/readable_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace morvale::platform {

ReadableFile ReadableFile::open(const std::filesystem::path& path) {
  if (path.native().find('\0') != std::string::npos) return ReadableFile(Fd(), 0, true);
  // O_NONBLOCK: opening a FIFO for reading would wait for a writer; O_NOCTTY: a terminal put at
  // the path must not become ours.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) {
    const bool no_file = errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == ENXIO ||
                         errno == ENODEV || errno == ENAMETOOLONG;
    return ReadableFile(Fd(), 0, no_file);
  }
  struct stat st {};
  const bool stated = ::fstat(fd.get(), &st) == 0;
  // stated: a folder, a FIFO, a device or a socket
  if (!stated || !S_ISREG(st.st_mode)) return ReadableFile(Fd(), 0, stated);
  // Reads of a regular file never wait for a writer; blocking reads are the usual kind.
  (void)::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return ReadableFile(std::move(fd), static_cast<std::uint64_t>(st.st_size), false);
}

std::size_t ReadableFile::read_at(std::uint64_t offset, std::span<std::byte> into) const {
  return platform::read_at(fd_.get(), offset, into);
}

}  // namespace morvale::platform
