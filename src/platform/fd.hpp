#pragma once
// The one owner of an open file descriptor: it closes the descriptor when dropped, so no early
// return leaks one. Move-only, since two owners would close the same number twice (the second
// time perhaps a descriptor another thread has opened since). One thread at a time.

#include <cstddef>
#include <cstdint>
#include <span>

#include "model/result.hpp"

namespace morvale::platform {

class Fd {
 public:
  Fd() = default;
  // Takes over fd; a negative one (what a failed open answers) holds nothing.
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept;
  Fd& operator=(Fd&& o) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();

  bool valid() const { return fd_ >= 0; }
  // The descriptor, or -1 when none is held.
  int get() const { return fd_; }
  // Hands the descriptor over: the caller closes it from then on.
  int release();
  // Closes now so that a failing close (a full disk on some file systems) is seen; holding
  // nothing is no failure. Failure: the system's text. Nothing is held afterwards either way.
  Status close();
  // Closes what it holds, a failure ignored, and takes over fd (-1: nothing).
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Fills `into` from byte `offset` of the open file on and answers how many bytes it holds: fewer
// only where the file ends before or a read failed. The file's own offset is left as it was.
std::size_t read_at(int fd, std::uint64_t offset, std::span<std::byte> into);

// The size of the open file. Failure: the system's text.
Result<std::uint64_t> file_size(int fd);

// Lets the program hold as many files open as the system allows it (the soft limit raised to the
// hard one): a run holds every folder its naming pattern leads to open for its whole length, and a
// pattern with a folder per combination leads to thousands, past the usual soft limit of 1024.
// Called once at start, before other threads. The children get the limit the program was started
// with (give_child_its_open_file_limit), as a program written for select() may need.
void allow_most_open_files();
// In a child between its fork and its exec: puts back the limit the program was started with.
void give_child_its_open_file_limit();

}  // namespace morvale::platform
