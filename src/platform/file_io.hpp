#pragma once
// Whole-file reads and writes, crash-safe replacement of a file, a buffered writer and folder
// creation, with the system's error text. Safe from any thread; one FileWriter is used by one
// thread at a time.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "model/result.hpp"
#include "platform/dirs.hpp"
#include "platform/fd.hpp"
#include "platform/scratch.hpp"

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

// Creates or replaces the file and writes bytes in one pass, for a folder of the program's own
// (links followed); a new file gets the usual permissions (0666 less the umask), as every writer
// here gives it. Failure: os_error_text of the cause, or "not a regular file: {path}" for a FIFO
// or device, refused without waiting for a reader.
Status write_file(const std::filesystem::path& path, std::string_view bytes);

// The whole file, which must be valid UTF-8; otherwise fails with
// "stream did not contain valid UTF-8".
Result<std::string> read_text_file(const std::filesystem::path& path,
                                   std::size_t max_bytes = kNoSizeLimit);

// Where writing to `path` lands: the folder, opened level by level from "/" with every link on
// the way judged by the rule for folders others can write (platform/walk), and the file's name in
// it. A write made through the folder reaches the folder that was checked, whatever is swapped
// into the path after the walk. Failure: "not following another user's link in a shared folder:
// {link}", or the system's text (a path that ends in a folder: "Is a directory (os error 21)").
struct ReplaceTarget {
  OpenFolder folder;
  std::string name;
};
Result<ReplaceTarget> open_to_replace(const std::filesystem::path& path);

// A new file that is to take a file's place: made in the folder open_to_replace reaches, under a
// scratch name, and renamed over the name by finish(). Until then the path names the old file,
// whole; dropped unfinished, the new file is removed. Scratch files that a killed program left in
// that folder are removed as it begins. What is at the name must be nothing yet or a regular file
// ("not a regular file: {path}" otherwise, before anything is written; a folder: the system's
// text), and in a sticky folder others can write, not another user's (may_replace). The new file
// carries over the owner's and group's read and write bits and the others' read bit of the file
// it replaces; a new file gets 0666 less the umask. Move-only; one thread at a time.
class Replacement {
 public:
  static Result<Replacement> begin(const std::filesystem::path& path);
  // The same for a plain name in a folder already open (path: how texts name it).
  static Result<Replacement> begin_in(std::shared_ptr<const OpenFolder> folder, std::string name,
                                      const std::filesystem::path& path);
  // The new file, open for writing.
  int fd() const { return scratch_.fd(); }
  // Gives the new file its mode, puts it on the disk and renames it over the name. Failure: the
  // system's text; the old file is then left as it was.
  Status finish();

 private:
  Replacement(ScratchFile scratch, std::string name, int mode)
      : scratch_(std::move(scratch)), name_(std::move(name)), mode_(mode) {}

  ScratchFile scratch_;
  std::string name_;
  int mode_;  // carried over, or -1 for a new file
};

// Replaces the file's content with bytes so that the path always names either the old complete
// file or the new complete one, as Replacement does. The folder is not created. A symbolic link
// at the path is followed as open_to_replace allows, so the file it names is replaced and the
// link stays.
Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes);
// The same for a plain name in a folder already open.
Status write_file_atomic(std::shared_ptr<const OpenFolder> folder, const std::string& name,
                         std::string_view bytes);

// The folder at path, opened level by level from "/" with every link judged as open_to_replace
// does; with create, each missing level is made (0777 less the umask). Failure: the rule's text,
// kNulInPathText, or the system's text.
Result<OpenFolder> open_checked_folder(const std::filesystem::path& path, bool create);
// The same for a relative path below an open folder.
Result<OpenFolder> open_checked_folder(const OpenFolder& base,
                                       const std::filesystem::path& relative, bool create);

// The same, creating nothing: none when a level is not there.
Result<std::optional<OpenFolder>> open_checked_folder_if_there(
    const OpenFolder& base, const std::filesystem::path& relative);

// Creates the folder with its missing parents, as open_checked_folder does; an existing folder
// is success.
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

// Writes a file through a buffer of a fixed size, as a Replacement: bytes reach the new file
// when the buffer is full and on flush(), and it takes the path's place on commit(). Dropped
// before that, the new file is removed and the old one stays whole.
class FileWriter {
 public:
  // Failure: as Replacement::begin.
  static Result<FileWriter> create(const std::filesystem::path& path, std::size_t buffer_size);

  FileWriter(FileWriter&&) noexcept = default;
  FileWriter& operator=(FileWriter&&) noexcept = default;

  Status write(std::string_view bytes);
  Status flush();
  // Flushes and finishes the replacement. Failure: the system's text.
  Status commit();

 private:
  FileWriter(Replacement replacement, std::size_t buffer_size)
      : replacement_(std::move(replacement)), capacity_(buffer_size) {}

  Replacement replacement_;
  std::size_t capacity_ = 0;
  std::string buffer_;
};

}  // namespace morvale::platform
