/*
 * Implements the descriptor owner Fd, positioned reads, a file's size and the open-file limit. Fd
 * gives up its number only through release or reset, so the held value is -1 or the new number
 * before any close can run twice. allow_most_open_files stores the starting soft limit in a
 * file-level optional that give_child_its_open_file_limit reads later, so the child's restore does
 * nothing unless a raise succeeded first.
 */
#include "platform/fd.hpp"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "platform/os_error.hpp"

namespace morvale::platform {

Fd::Fd(Fd&& o) noexcept : fd_(o.release()) {}

Fd& Fd::operator=(Fd&& o) noexcept {
  if (this != &o) reset(o.release());
  return *this;
}

Fd::~Fd() {
  reset();
}

int Fd::release() {
  return std::exchange(fd_, -1);
}

Status Fd::close() {
  if (fd_ < 0) return success();
  // Linux frees the number whatever close answers, so it is never closed again.
  if (::close(release()) != 0) return fail(os_error_text(errno));
  return success();
}

void Fd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::size_t read_at(int fd, std::uint64_t offset, std::span<std::byte> into) {
  std::size_t filled = 0;
  while (filled < into.size()) {
    // The read position is offset plus filled, so each short read continues where the last
    // stopped; EINTR retries, while end of file or any other error stops with what was filled.
    const ssize_t n = ::pread(fd, into.data() + filled, into.size() - filled,
                              static_cast<off_t>(offset + filled));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    filled += static_cast<std::size_t>(n);
  }
  return filled;
}

Result<std::uint64_t> file_size(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(os_error_text(errno));
  return static_cast<std::uint64_t>(st.st_size);
}

namespace {
// The soft limit the program was started with, once allow_most_open_files has raised it.
std::optional<rlim_t> started_with;
}  // namespace

void allow_most_open_files() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  const rlim_t soft = limit.rlim_cur;
  limit.rlim_cur = limit.rlim_max;
  // Only the first successful raise is recorded, so a later call never replaces the original soft
  // limit.
  if (::setrlimit(RLIMIT_NOFILE, &limit) == 0 && !started_with) started_with = soft;
}

void give_child_its_open_file_limit() {
  rlimit limit{};
  if (!started_with || ::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = *started_with;
  (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace morvale::platform
