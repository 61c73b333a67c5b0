#include "platform/file_io.hpp"

#include "platform/os_error.hpp"
#include "platform/scratch.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <iterator>
#include <limits>
#include <cerrno>
#include <optional>
#include <system_error>

namespace morvale::platform {
namespace {

// Owns one open descriptor.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now so that a failing close (a full disk on some file systems) is seen.
  int close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

Error errno_error() { return fail(os_error_text(errno)); }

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

// The file that a save really replaces: the target of a symbolic link, so the link survives.
std::filesystem::path replacement_target(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(path, ec)) return path;
  auto resolved = std::filesystem::weakly_canonical(path, ec);
  return ec ? path : resolved;
}

// A new name beside the target, short whatever the target's name (so every name the folder can
// hold can be saved); O_EXCL makes a clash with another writer impossible.
Result<std::pair<std::filesystem::path, int>> create_sibling(const std::filesystem::path& target) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto temp = target.parent_path() / scratch_name(".tmp");
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return std::pair{temp, fd};
    if (errno != EEXIST) return fail(os_error_text(errno));
  }
  return fail(os_error_text(EEXIST));
}

Status fill_and_sync(int fd, int old_mode, std::string_view bytes) {
  if (old_mode >= 0 && ::fchmod(fd, static_cast<mode_t>(old_mode)) != 0) {
    return fail(os_error_text(errno));
  }
  if (auto st = write_all(fd, bytes); !st) return st;
  if (::fsync(fd) != 0) return fail(os_error_text(errno));
  return success();
}

// What the lead byte of a multi-byte UTF-8 sequence says: its length, its payload bits and the
// least code point a sequence of that length may encode.
struct Utf8Lead {
  size_t length;
  unsigned bits;
  unsigned least;
};

std::optional<Utf8Lead> utf8_lead(unsigned char c) {
  if (c >= 0xC2 && c <= 0xDF) return Utf8Lead{2, c & 0x1Fu, 0x80};
  if (c >= 0xE0 && c <= 0xEF) return Utf8Lead{3, c & 0x0Fu, 0x800};
  if (c >= 0xF0 && c <= 0xF4) return Utf8Lead{4, c & 0x07u, 0x10000};
  return std::nullopt;
}

}  // namespace

Status refuse_nul(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) return fail(kNulInPathText);
  return success();
}

Result<std::string> read_file(const std::filesystem::path& path) {
  if (auto clean = refuse_nul(path.native()); !clean) return std::move(clean).take_error();
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return errno_error();
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errno_error();
  if (S_ISDIR(st.st_mode)) return fail(os_error_text(EISDIR));
  std::string data;
  data.reserve(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0);
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_error();
    }
    if (n == 0) break;
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

Result<std::string> read_file_part(const std::filesystem::path& path, std::uint64_t offset,
                                   std::size_t length) {
  if (auto clean = refuse_nul(path.native()); !clean) return std::move(clean).take_error();
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return errno_error();
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
    return std::string();
  std::string data(length, '\0');
  std::size_t got = 0;
  while (got < length) {
    ssize_t n = ::pread(fd.get(), data.data() + got, length - got,
                        static_cast<off_t>(offset + got));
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
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return errno_error();
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_error();
    }
    done += static_cast<std::size_t>(n);
  }
  if (fd.close() != 0) return errno_error();
  return success();
}

Result<std::string> read_text_file(const std::filesystem::path& path) {
  auto bytes = read_file(path);
  if (!bytes) return bytes;
  if (!is_valid_utf8(*bytes)) return fail("stream did not contain valid UTF-8");
  return bytes;
}

bool is_valid_utf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    const auto lead = utf8_lead(c);
    if (!lead || i + lead->length > bytes.size()) return false;
    unsigned cp = lead->bits;
    for (size_t k = 1; k < lead->length; ++k) {
      const auto cc = static_cast<unsigned char>(bytes[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values past U+10FFFF are not UTF-8.
    if (cp < lead->least || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return false;
    i += lead->length;
  }
  return true;
}

Status write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  if (auto clean = refuse_nul(path.native()); !clean) return clean;
  const auto target = replacement_target(path);
  struct stat existing {};
  const int old_mode =
      ::stat(target.c_str(), &existing) == 0 ? static_cast<int>(existing.st_mode & 07777) : -1;
  auto sibling = create_sibling(target);
  if (!sibling) return std::move(sibling).take_error();
  auto [temp, raw_fd] = std::move(sibling).value();
  Fd fd(raw_fd);
  Status st = fill_and_sync(fd.get(), old_mode, bytes);
  if (st && fd.close() != 0) st = fail(os_error_text(errno));
  if (st && ::rename(temp.c_str(), target.c_str()) != 0) st = fail(os_error_text(errno));
  if (!st) ::unlink(temp.c_str());
  return st;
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

Result<std::filesystem::path> resolve_links(const std::filesystem::path& path) {
  if (!path.is_absolute()) return fail("not an absolute path: " + path.string());
  constexpr int max_links = 40;  // the kernel's own limit for one lookup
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
    if (++links > max_links) return fail(os_error_text(ELOOP));
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(next, ec);
    if (ec) return fail(os_error_text(ec));
    if (target.is_absolute()) resolved = target.root_path();
    const std::filesystem::path rest = target.relative_path();
    todo.insert(todo.begin(), rest.begin(), rest.end());
  }
  return resolved;
}

Result<FileWriter> FileWriter::create(const std::filesystem::path& path, std::size_t buffer_size) {
  if (auto clean = refuse_nul(path.native()); !clean) return std::move(clean).take_error();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return fail(os_error_text(errno));
  return FileWriter(fd, buffer_size);
}

FileWriter::FileWriter(FileWriter&& o) noexcept
    : fd_(o.fd_), capacity_(o.capacity_), buffer_(std::move(o.buffer_)) {
  o.fd_ = -1;
  o.buffer_.clear();
}

FileWriter& FileWriter::operator=(FileWriter&& o) noexcept {
  if (this != &o) {
    close_quietly();
    fd_ = o.fd_;
    capacity_ = o.capacity_;
    buffer_ = std::move(o.buffer_);
    o.fd_ = -1;
    o.buffer_.clear();
  }
  return *this;
}

FileWriter::~FileWriter() { close_quietly(); }

void FileWriter::close_quietly() {
  if (fd_ < 0) return;
  (void)flush();
  ::close(fd_);
  fd_ = -1;
}

Status FileWriter::write(std::string_view bytes) {
  if (buffer_.size() + bytes.size() > capacity_) {
    if (auto st = flush(); !st) return st;
  }
  // What cannot fit even an empty buffer goes straight to the file.
  if (bytes.size() >= capacity_) return write_all(fd_, bytes);
  buffer_.append(bytes);
  return success();
}

Status FileWriter::flush() {
  std::string_view pending = buffer_;
  Status st = write_all(fd_, pending);
  // Keep only what did not reach the file, so a later flush does not write anything twice.
  buffer_.erase(0, buffer_.size() - pending.size());
  return st;
}

}  // namespace morvale::platform
