#include "platform/file_io.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <deque>
#include <iterator>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include "model/utf8.hpp"
#include "platform/fd.hpp"
#include "platform/os_error.hpp"
#include "platform/scratch.hpp"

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

Status fill_and_sync(int fd, int old_mode, std::string_view bytes) {
  if (old_mode >= 0 && ::fchmod(fd, static_cast<mode_t>(old_mode)) != 0) {
    return fail(os_error_text(errno));
  }
  if (auto st = write_all(fd, bytes); !st) return st;
  if (::fsync(fd) != 0) return fail(os_error_text(errno));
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
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd.valid()) return errno_error();
  if (auto written = write_all(fd.get(), bytes); !written) return written;
  return fd.close();
}

Result<std::string> read_text_file(const std::filesystem::path& path, std::size_t max_bytes) {
  auto bytes = read_file(path, max_bytes);
  if (!bytes) return bytes;
  if (!utf8::is_valid(*bytes)) return fail("stream did not contain valid UTF-8");
  return bytes;
}

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  // The file a link names is replaced and the link stays, but only a link the system would let
  // us open: rename itself never looks at who made a link. The new file is made, written and
  // renamed in the very folder the walk checked, whatever its path has come to name since.
  auto target = open_to_replace(path);
  if (!target) return std::move(target).take_error();
  auto folder = std::make_shared<const OpenFolder>(std::move(target->folder));
  struct stat existing {};
  const bool replacing =
      ::fstatat(folder->fd(), target->name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(existing.st_mode);
  const int old_mode = replacing ? static_cast<int>(existing.st_mode & 07777) : -1;
  // A scratch name is short whatever the target's name, so every name the folder can hold can
  // be saved.
  auto scratch = ScratchFile::create(folder, ".tmp");
  if (!scratch) return std::move(scratch).take_error();
  if (auto st = fill_and_sync(scratch->fd(), old_mode, bytes); !st) return st;
  if (auto st = scratch->close(); !st) return st;
  return scratch->move_to(target->name);
}

Status create_directories(const std::filesystem::path& path) {
  if (auto clean = refuse_nul(path.native()); !clean) return clean;
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return fail(os_error_text(ec));
  return success();
}

bool exists(const std::filesystem::path& path) {
  if (!refuse_nul(path.native())) return false;
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

namespace {

// The system's rule for links in a shared folder (the kernel's protected_symlinks), applied
// whether or not the kernel enforces it: a link is followed when it is ours, when its folder is
// not both sticky and writable by all (like /tmp), or when the folder's owner made it.
// Otherwise another user could point a name in /tmp at one of our files and have us replace it.
Status may_follow(const std::filesystem::path& link, const struct stat& link_st,
                  const struct stat& dir) {
  if (link_st.st_uid == ::geteuid()) return success();
  constexpr mode_t shared = S_ISVTX | S_IWOTH;
  if ((dir.st_mode & shared) != shared || dir.st_uid == link_st.st_uid) return success();
  return fail("not following another user's link in a shared folder: " + link.string());
}

constexpr int kMaxLinks = 40;  // the kernel's own limit for one lookup

Result<std::filesystem::path> walk_links(const std::filesystem::path& path) {
  if (!path.is_absolute()) return fail("not an absolute path: " + path.string());
  std::deque<std::filesystem::path> todo(std::next(path.begin()), path.end());
  std::filesystem::path resolved = path.root_path();
  int links = 0;
  while (!todo.empty()) {
    const std::filesystem::path part = std::move(todo.front());
    todo.pop_front();
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      resolved = resolved.parent_path();
      continue;
    }
    std::filesystem::path next = resolved / part;
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      resolved = std::move(next);
      continue;
    }
    if (++links > kMaxLinks) return fail(os_error_text(ELOOP));
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(next, ec);
    if (ec) return fail(os_error_text(ec));
    if (target.is_absolute()) resolved = target.root_path();
    const std::filesystem::path rest = target.relative_path();
    todo.insert(todo.begin(), rest.begin(), rest.end());
  }
  return resolved;
}

// The folder a walk has reached: open (O_PATH is enough to create, rename and look in it) and
// the path that led there.
struct Reached {
  Fd fd;
  std::filesystem::path path;
};

Result<Fd> open_step(int dir, const char* name, int flags) {
  Fd fd(::openat(dir, name, O_PATH | O_CLOEXEC | flags));
  if (!fd.valid()) return errno_error();
  return fd;
}

// What a link says, read from the link itself, so that it is the very link that was checked.
Result<std::filesystem::path> link_text(int link_fd) {
  std::string text(PATH_MAX, '\0');
  const ssize_t n = ::readlinkat(link_fd, "", text.data(), text.size());
  if (n < 0) return errno_error();
  text.resize(static_cast<std::size_t>(n));
  return std::filesystem::path(text);
}

// Goes on from a link met at `at`, when the rule lets it be followed: its text is walked next.
Status follow(Reached& here, const Fd& link, const struct stat& link_st,
              const std::filesystem::path& at, std::deque<std::filesystem::path>& todo) {
  struct stat dir {};
  if (::fstat(here.fd.get(), &dir) != 0) return errno_error();
  if (auto allowed = may_follow(at, link_st, dir); !allowed) return allowed;
  auto target = link_text(link.get());
  if (!target) return std::move(target).take_error();
  if (target->is_absolute()) {
    auto root = open_step(AT_FDCWD, "/", O_DIRECTORY);
    if (!root) return std::move(root).take_error();
    here = Reached{std::move(root).value(), "/"};
  }
  const std::filesystem::path rest = target->relative_path();
  todo.insert(todo.begin(), rest.begin(), rest.end());
  return success();
}

// One step of the walk into the folder (or, as the last part, the file) named part. Answers true
// when the walk ends here with part as the file's name in `here`.
Result<bool> step(Reached& here, const std::filesystem::path& part, bool last, int& links,
                  std::deque<std::filesystem::path>& todo) {
  if (part == "..") {
    auto up = open_step(here.fd.get(), "..", O_DIRECTORY);
    if (!up) return std::move(up).take_error();
    here = Reached{std::move(up).value(), here.path.parent_path()};
    return false;
  }
  Fd fd(::openat(here.fd.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT && last) return true;  // a new file
    return errno_error();
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errno_error();
  if (S_ISLNK(st.st_mode)) {
    if (++links > kMaxLinks) return fail(os_error_text(ELOOP));
    if (auto on = follow(here, fd, st, here.path / part, todo); !on)
      return std::move(on).take_error();
    return false;
  }
  if (last) return true;
  if (!S_ISDIR(st.st_mode)) return fail(os_error_text(ENOTDIR));
  here = Reached{std::move(fd), here.path / part};
  return false;
}

}  // namespace

Result<ReplaceTarget> open_to_replace(const std::filesystem::path& path) {
  if (auto clean = refuse_nul(path.native()); !clean) return std::move(clean).take_error();
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return fail(os_error_text(ec));
  auto root = open_step(AT_FDCWD, "/", O_DIRECTORY);
  if (!root) return std::move(root).take_error();
  Reached here{std::move(root).value(), "/"};
  std::deque<std::filesystem::path> todo(std::next(absolute.begin()), absolute.end());
  int links = 0;
  while (!todo.empty()) {
    const std::filesystem::path part = std::move(todo.front());
    todo.pop_front();
    const bool last = todo.empty();
    // A path that ends in a folder ("/a/b/", "/a/..") names no file to write.
    if (part.empty() || part == "." || (part == ".." && last)) {
      if (last) return fail(os_error_text(EISDIR));
      continue;
    }
    auto ends = step(here, part, last, links, todo);
    if (!ends) return std::move(ends).take_error();
    if (*ends)
      return ReplaceTarget{OpenFolder::adopt(std::move(here.fd), here.path), part.string()};
  }
  return fail(os_error_text(EISDIR));
}

Result<std::filesystem::path> resolve_links(const std::filesystem::path& path) {
  return walk_links(path);
}

namespace {

// The system's rule for files in a shared folder (the kernel's protected_regular), applied
// whether or not the kernel enforces it: an existing file in a folder both sticky and writable by
// all is written into only when it is ours or the folder's owner's. Otherwise another user could
// leave a file of theirs at the name and read what we write into it.
Status may_write_into(int folder, const struct stat& file, const std::filesystem::path& path) {
  if (file.st_uid == ::geteuid()) return success();
  struct stat dir {};
  if (::fstat(folder, &dir) != 0) return errno_error();
  constexpr mode_t shared = S_ISVTX | S_IWOTH;
  if ((dir.st_mode & shared) != shared || dir.st_uid == file.st_uid) return success();
  return fail("not writing into another user's file in a shared folder: " + path.string());
}

}  // namespace

Result<FileWriter> FileWriter::create(const std::filesystem::path& path, std::size_t buffer_size) {
  // Links are followed by the same rule as a crash-safe save, whatever the kernel enforces, and
  // the file is opened in the folder the walk checked, without following a link put there since.
  auto target = open_to_replace(path);
  if (!target) return std::move(target).take_error();
  // Opened before it is truncated, so the file looked at is the very one written.
  // O_NONBLOCK: opening a FIFO nobody reads would otherwise hold the caller (the window) for good.
  Fd fd(::openat(target->folder.fd(), target->name.c_str(),
                 O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666));
  if (!fd.valid() && errno == ENXIO) return fail("not a regular file: " + path.string());
  if (!fd.valid()) return errno_error();
  (void)::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errno_error();
  if (auto allowed = may_write_into(target->folder.fd(), st, target->folder.path() / target->name);
      !allowed)
    return std::move(allowed).take_error();
  if (S_ISREG(st.st_mode) && ::ftruncate(fd.get(), 0) != 0) return errno_error();
  return FileWriter(std::move(fd), buffer_size);
}

FileWriter::FileWriter(FileWriter&& o) noexcept
    : fd_(std::move(o.fd_)), capacity_(o.capacity_), buffer_(std::move(o.buffer_)) {
  o.buffer_.clear();
}

FileWriter& FileWriter::operator=(FileWriter&& o) noexcept {
  if (this != &o) {
    close_quietly();
    fd_ = std::move(o.fd_);
    capacity_ = o.capacity_;
    buffer_ = std::move(o.buffer_);
    o.buffer_.clear();
  }
  return *this;
}

FileWriter::~FileWriter() {
  close_quietly();
}

void FileWriter::close_quietly() {
  if (!fd_.valid()) return;
  (void)flush();
  fd_.reset();
}

Status FileWriter::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > capacity_) {
    if (auto st = flush(); !st) return st;
  }
  // What cannot fit even an empty buffer goes straight to the file.
  if (bytes.size() >= capacity_) return write_all(fd_.get(), bytes);
  buffer_.append(bytes);
  return success();
}

Status FileWriter::flush() {
  std::string_view pending = buffer_;
  Status st = write_all(fd_.get(), pending);
  // Keep only what did not reach the file, so a later flush does not write anything twice.
  buffer_.erase(0, buffer_.size() - pending.size());
  return st;
}

}  // namespace morvale::platform
