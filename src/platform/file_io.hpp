#pragma once
// Whole-file reads and writes, crash-safe replacement of a file, a buffered writer and folder
// creation, with the system's error text. Safe from any thread; one FileWriter is used by one
// thread at a time.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "model/result.hpp"
#include "platform/dirs.hpp"
#include "platform/fd.hpp"

namespace morvale::platform {

// The system reads a path as a C string, which ends at the first NUL character: a path holding
// one would name another file (a folder cut short may even be removed in place of a file), so
// every path function here refuses it with this text, and so do callers that hand a path to the
// system by other means.
inline constexpr const char* kNulInPathText = "the path contains a NUL character";

// Fails with kNulInPathText when the path text holds a NUL character.
Status refuse_nul(std::string_view path);

inline constexpr std::size_t kNoSizeLimit = std::numeric_limits<std::size_t>::max();

// Succeeds for a regular file, for a path where nothing can be found (its reader reports that)
// and for a path holding a NUL (which its user refuses with its own text); fails for a folder
// with the system's text, and for a FIFO, a device or a socket with "not a regular file: {path}".
// Links are followed.
Status require_regular_file(const std::filesystem::path& path);

// Reads the whole regular file (links followed). Failure: os_error_text of the cause, the texts
// of require_regular_file (a FIFO is refused without waiting for a writer), or, for a file of
// more than max_bytes, "larger than {N} MiB: {path}" (or "{N} bytes" when not whole MiB).
Result<std::string> read_file(const std::filesystem::path& path,
                              std::size_t max_bytes = kNoSizeLimit);

// Up to `length` bytes of the file from byte `offset` on (fewer, or none, at its end).
// Failure: os_error_text of the cause.
Result<std::string> read_file_part(const std::filesystem::path& path, std::uint64_t offset,
                                   std::size_t length);

// Creates or replaces the file and writes bytes in one pass; a new file gets the usual
// permissions (0666 less the umask), as every writer here gives it. Failure: os_error_text of the
// cause.
Status write_file(const std::filesystem::path& path, std::string_view bytes);

// The whole file, which must be valid UTF-8; otherwise fails with
// "stream did not contain valid UTF-8".
Result<std::string> read_text_file(const std::filesystem::path& path,
                                   std::size_t max_bytes = kNoSizeLimit);

// Replaces the file's content with bytes so that the path always names either the old complete
// file or the new complete one: the bytes go to a new file in the same folder, reach the disk,
// and that file is renamed over the target. A failure removes the new file and leaves the old
// one untouched. The folder is not created. A symbolic link at the path is followed, so the
// file it names is replaced and the link stays, as far as open_to_replace allows. A
// new file gets the usual permissions (0666 less the umask); a replaced one keeps its
// permissions.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// Creates the folder with its missing parents; an existing folder is success.
Status create_directories(const std::filesystem::path& path);

// Whether anything exists at the path (a dangling link, and a path holding a NUL, count as
// nothing).
bool exists(const std::filesystem::path& path);

// The absolute path with every symbolic link in it replaced by what it points to, the way the
// system walks it: "." and empty parts are dropped, ".." goes up from what the path has reached
// so far (the target's parent after a link), and a link is followed even when its target is
// missing. Parts that do not exist are kept as written. Fails for a relative path and, with the
// system's text, for too many links (a loop) or a link that cannot be read.
Result<std::filesystem::path> resolve_links(const std::filesystem::path& path);

// Where writing to `path` lands: the folder, opened level by level from the root without
// following any link, and the file's name in it. The path is made absolute and walked as the
// system walks it (as resolve_links does), each link met only where the system's rule for shared
// folders lets it be followed: the link is ours, or its folder is not both sticky and writable
// by everyone, or the folder's owner made the link; its text is then walked from that folder.
// Whatever is swapped into the path after the walk, a write made through the folder reaches the
// folder that was checked. Failure: "not following another user's link in a shared folder:
// {link}", or the system's text (a path that ends in a folder: "Is a directory (os error 21)").
struct ReplaceTarget {
  OpenFolder folder;
  std::string name;
};
Result<ReplaceTarget> open_to_replace(const std::filesystem::path& path);

// Writes a file through a buffer of a fixed size. Bytes reach the file when the buffer is full
// and on flush(); the destructor writes out what is left, ignoring errors, and closes the file.
class FileWriter {
 public:
  // Creates the file, or truncates an existing one; links as open_to_replace allows. An
  // existing file of another user in a folder both sticky and writable by all (like /tmp) is
  // left untouched unless that user owns the folder: "not writing into another user's file in a
  // shared folder: {path}", the path as the links were followed.
  static Result<FileWriter> create(const std::filesystem::path& path, std::size_t buffer_size);

  FileWriter(FileWriter&& o) noexcept;
  FileWriter& operator=(FileWriter&& o) noexcept;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;
  ~FileWriter();

  Status write(std::string_view bytes);
  Status flush();

 private:
  FileWriter(Fd fd, std::size_t buffer_size) : fd_(std::move(fd)), capacity_(buffer_size) {}
  void close_quietly();

  Fd fd_;
  std::size_t capacity_ = 0;
  std::string buffer_;
};

}  // namespace morvale::platform
