#include "platform/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "model/utf8.hpp"
#include "platform/fd.hpp"
#include "platform/os_error.hpp"
#include "platform/scratch.hpp"
#include "platform/walk.hpp"

namespace morvale::platform {
namespace {

Error errno_error() {
  return fail(os_error_text(errno));
}

// Folders answer the system's own text; FIFOs, devices and sockets are no files to read whole
// (a FIFO waits for a writer, /dev/zero never ends).
Status check_regular(const struct stat& st, const std::filesystem::path& path) {
  if (S_ISREG(st.st_mode)) return success();
  if (S_ISDIR(st.st_mode)) return fail(os_error_text(EISDIR));
  return fail("not a regular file: " + path.string());
}

Error too_large(const std::filesystem::path& path, std::size_t max_bytes) {
  constexpr std::size_t mib = 1024 * 1024;
  const std::string limit = max_bytes % mib == 0 ? std::to_string(max_bytes / mib) + " MiB"
                                                 : std::to_string(max_bytes) + " bytes";
  return fail("larger than " + limit + ": " + path.string());
}

// Writes until done or failed; bytes keeps what was not written.
Status write_all(int fd, std::string_view& bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(os_error_text(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return success();
}

}  // namespace

Status refuse_nul(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return fail(kNulInPathText);
  return success();
}

Status require_regular_file(const std::filesystem::path& path) {
  // The system would look at a path cut short at the NUL; the caller refuses such a path itself.
  if (!refuse_nul(path.native())) return success();
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return success();  // the reader reports a missing file
  return check_regular(st, path);
}

Result<std::string> read_file(const std::filesystem::path& path, std::size_t max_bytes) {
  if (auto clean = refuse_nul(path.native()); !clean) return std::move(clean).take_error();
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd.valid()) return errno_error();
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errno_error();
  if (auto regular = check_regular(st, path); !regular) return std::move(regular).take_error();
  if (static_cast<std::uintmax_t>(st.st_size) > max_bytes) return too_large(path, max_bytes);
  std::string data;
  data.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_error();
    }
    if (n == 0) break;
    // A file that grows while it is read stops at the limit all the same.
    if (data.size() + static_cast<std::size_t>(n) > max_bytes) return too_large(path, max_bytes);
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

Result<std::string> read_file_part(const std::filesystem::path& path, std::uint64_t offset,
                                   std::size_t length) {
  if (auto clean = refuse_nul(path.native()); !clean) return std::move(clean).take_error();
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return errno_error();
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return std::string();
  std::string data(length, '\0');
  std::size_t got = 0;
  while (got < length) {
    ssize_t n =
        ::pread(fd.get(), data.data() + got, length - got, static_cast<off_t>(offset + got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_error();
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  data.resize(got);
  return data;
}

Status write_file(const std::filesystem::path& path, std::string_view bytes) {
  if (auto clean = refuse_nul(path.native()); !clean) return clean;
  // O_NONBLOCK and truncated only once seen to be a regular file: a FIFO nobody reads would
  // otherwise hold the caller for good.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0666));
  if (!fd.valid() && errno == ENXIO) return fail("not a regular file: " + path.string());
  if (!fd.valid()) return errno_error();
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errno_error();
  if (auto regular = check_regular(st, path); !regular) return regular;
  (void)::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  if (::ftruncate(fd.get(), 0) != 0) return errno_error();
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  return fd.close();
}

Result<std::string> read_text_file(const std::filesystem::path& path, std::size_t max_bytes) {
  auto bytes = read_file(path, max_bytes);
  if (!bytes) return bytes;
  if (!utf8::is_valid(*bytes)) return fail("stream did not contain valid UTF-8");
  return bytes;
}

namespace {

// The name a replacement is about to take: nothing there yet, or a regular file whose place may
// be taken. A FIFO or device is refused before anything is written (opening one could wait for
// good, and writing into it reaches whoever reads it). Answers the mode the new file carries
// over: the owner's and group's read and write bits and the others' read bit, never a right to
// run it, to write it for all, or a set-ID or sticky bit another user left there; -1 for a new
// file, which keeps 0666 less the umask.
Result<int> mode_to_carry(const OpenFolder& folder, const std::string& name,
                          const std::filesystem::path& path) {
  struct stat existing {};
  if (::fstatat(folder.fd(), name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return -1;
    return errno_error();
  }
  if (S_ISDIR(existing.st_mode)) return fail(os_error_text(EISDIR));
  if (!S_ISREG(existing.st_mode)) return fail("not a regular file: " + path.string());
  struct stat dir {};
  if (::fstat(folder.fd(), &dir) != 0) return errno_error();
  if (auto allowed = may_replace(folder.path() / name, existing, dir); !allowed)
    return std::move(allowed).take_error();
  return static_cast<int>(existing.st_mode & 0664);
}

}  // namespace

Result<Replacement> Replacement::begin(const std::filesystem::path& path) {
  // The file a link names is replaced and the link stays, but only a link the rule lets us
  // follow: rename itself never looks at who made a link. The new file is made, written and
  // renamed in the very folder the walk checked, whatever its path has come to name since.
  auto target = open_to_replace(path);
  if (!target) return std::move(target).take_error();
  return begin_in(std::make_shared<const OpenFolder>(std::move(target->folder)),
                  std::move(target->name), path);
}

Result<Replacement> Replacement::begin_in(std::shared_ptr<const OpenFolder> folder,
                                          std::string name, const std::filesystem::path& path) {
  auto mode = mode_to_carry(*folder, name, path);
  if (!mode) return std::move(mode).take_error();
  // Scratch files of a save or export that was killed would stay beside the file for good.
  remove_stale_scratch_files(*folder);
  // A scratch name is short whatever the target's name, so every name the folder can hold can
  // be saved.
  auto scratch = ScratchFile::create(folder, ".tmp");
  if (!scratch) return std::move(scratch).take_error();
  return Replacement(std::move(scratch).value(), std::move(name), *mode);
}

Status Replacement::finish() {
  if (mode_ >= 0 && ::fchmod(scratch_.fd(), static_cast<mode_t>(mode_)) != 0) return errno_error();
  if (::fsync(scratch_.fd()) != 0) return errno_error();
  if (auto st = scratch_.close(); !st) return st;
  return scratch_.move_to(name_);
}

namespace {

Status write_through(Result<Replacement> replacement, std::string_view bytes) {
  if (!replacement) return std::move(replacement).take_error();
  if (auto st = write_all(replacement->fd(), bytes); !st) return st;
  return replacement->finish();
}

}  // namespace

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  return write_through(Replacement::begin(path), bytes);
}

Status write_file_atomic(std::shared_ptr<const OpenFolder> folder, const std::string& name,
                         std::string_view bytes) {
  const std::filesystem::path shown = folder->path() / name;
  return write_through(Replacement::begin_in(std::move(folder), name, shown), bytes);
}

Status create_directories(const std::filesystem::path& path) {
  auto folder = open_checked_folder(path, true);
  if (!folder) return std::move(folder).take_error();
  return success();
}

bool exists(const std::filesystem::path& path) {
  if (!refuse_nul(path.native())) return false;
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

namespace {

Result<std::filesystem::path> absolute_path(const std::filesystem::path& path) {
  if (auto clean = refuse_nul(path.native()); !clean) return std::move(clean).take_error();
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return fail(os_error_text(ec));
  return absolute;
}

}  // namespace

Result<ReplaceTarget> open_to_replace(const std::filesystem::path& path) {
  auto absolute = absolute_path(path);
  if (!absolute) return std::move(absolute).take_error();
  auto walked = walk_path(*absolute, {Links::judged, Missing::refuse, Ends::in_name});
  if (!walked) return std::move(walked).take_error();
  if (walked->name.empty()) return fail(os_error_text(EISDIR));
  return ReplaceTarget{OpenFolder::adopt(std::move(walked->folder), std::move(walked->path)),
                       std::move(walked->name)};
}

Result<OpenFolder> open_checked_folder(const std::filesystem::path& path, bool create) {
  auto absolute = absolute_path(path);
  if (!absolute) return std::move(absolute).take_error();
  auto walked = walk_path(
      *absolute, {Links::judged, create ? Missing::create : Missing::refuse, Ends::in_folder});
  if (!walked) return std::move(walked).take_error();
  return OpenFolder::adopt(std::move(walked->folder), std::move(walked->path));
}

Result<OpenFolder> open_checked_folder(const OpenFolder& base,
                                       const std::filesystem::path& relative, bool create) {
  if (auto clean = refuse_nul(relative.native()); !clean) return std::move(clean).take_error();
  auto walked =
      walk_below(base.fd(), base.path(), relative,
                 {Links::judged, create ? Missing::create : Missing::refuse, Ends::in_folder});
  if (!walked) return std::move(walked).take_error();
  return OpenFolder::adopt(std::move(walked->folder), std::move(walked->path));
}

Result<std::optional<OpenFolder>> open_checked_folder_if_there(
    const OpenFolder& base, const std::filesystem::path& relative) {
  if (auto clean = refuse_nul(relative.native()); !clean) return std::move(clean).take_error();
  auto walked = walk_below(base.fd(), base.path(), relative,
                           {Links::judged, Missing::keep_as_written, Ends::in_folder});
  if (!walked) return std::move(walked).take_error();
  if (!walked->folder.valid()) return std::optional<OpenFolder>();
  return std::optional<OpenFolder>(
      OpenFolder::adopt(std::move(walked->folder), std::move(walked->path)));
}

Result<std::filesystem::path> resolve_links(const std::filesystem::path& path) {
  if (auto clean = refuse_nul(path.native()); !clean) return std::move(clean).take_error();
  auto walked = walk_path(path, {Links::all, Missing::keep_as_written, Ends::anywhere});
  if (!walked) return std::move(walked).take_error();
  return walked->name.empty() ? walked->path : walked->path / walked->name;
}

Result<FileWriter> FileWriter::create(const std::filesystem::path& path, std::size_t buffer_size) {
  auto replacement = Replacement::begin(path);
  if (!replacement) return std::move(replacement).take_error();
  return FileWriter(std::move(replacement).value(), buffer_size);
}

Status FileWriter::commit() {
  if (auto st = flush(); !st) return st;
  return replacement_.finish();
}

Status FileWriter::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > capacity_) {
    if (auto st = flush(); !st) return st;
  }
  // What cannot fit even an empty buffer goes straight to the file.
  if (bytes.size() >= capacity_) return write_all(replacement_.fd(), bytes);
  buffer_.append(bytes);
  return success();
}

Status FileWriter::flush() {
  std::string_view pending = buffer_;
  Status st = write_all(replacement_.fd(), pending);
  // Keep only what did not reach the file, so a later flush does not write anything twice.
  buffer_.erase(0, buffer_.size() - pending.size());
  return st;
}

}  // namespace morvale::platform
