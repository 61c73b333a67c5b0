#pragma once
// A regular file opened by its path for reading, without waiting: whatever is at the path when it
// is opened is what is checked, so a FIFO or a device put there at any moment (even right after
// a look at the path) is refused instead of being opened for a read that never ends. Move-only;
// safe from any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <utility>

#include "platform/fd.hpp"

namespace morvale::platform {

class ReadableFile {
 public:
  // Links are followed. On failure the answer is not open() and tells whether the path named
  // no readable file at all (nothing there, a folder, a FIFO, a device, a socket, a path holding
  // a NUL) or a file that could not be opened (no permission, too many open files).
  static ReadableFile open(const std::filesystem::path& path);

  bool is_open() const { return fd_.valid(); }
  bool no_file() const { return no_file_; }
  // The open descriptor (close-on-exec, blocking reads) and the file's size when it was opened.
  int fd() const { return fd_.get(); }
  std::uint64_t size() const { return size_; }
  // Fills `into` from byte `offset` on and answers how many bytes it holds: fewer only where the
  // file ends before (it may have shrunk since it was opened) or a read failed. Never maps the
  // file, so a file that another party cuts short costs a short answer, not the program.
  std::size_t read_at(std::uint64_t offset, std::span<std::byte> into) const;

 private:
  ReadableFile(Fd fd, std::uint64_t size, bool no_file)
      : fd_(std::move(fd)), size_(size), no_file_(no_file) {}
  Fd fd_;
  std::uint64_t size_ = 0;
  bool no_file_ = false;
};

}  // namespace morvale::platform
