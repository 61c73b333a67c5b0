#include "platform/fd.hpp"

#include <unistd.h>

#include <cerrno>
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

}  // namespace morvale::platform
