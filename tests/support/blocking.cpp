/*
 * Thin POSIX wrappers for named pipes, used by answer_without_hanging to free a reader stuck on a
 * FIFO.
 */
#include "support/blocking.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace morvale::testing {

std::filesystem::path make_fifo(const std::filesystem::path& path) {
  if (::mkfifo(path.c_str(), 0600) != 0)
    throw std::runtime_error("mkfifo failed for " + path.string());
  return path;
}

bool release_fifo_readers(const std::filesystem::path& fifo) {
  // A non-blocking write open of a FIFO fails when no reader holds it, which gives false here.
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace morvale::testing
