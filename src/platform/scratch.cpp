#include "platform/scratch.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>
#include <utility>

#include "platform/os_error.hpp"

namespace morvale::platform {
namespace {

constexpr std::string_view kPrefix = ".morvale-";
constexpr std::size_t kPidDigits = 10;
constexpr std::size_t kSerialDigits = 8;

bool all_of(std::string_view text, bool (*accept)(char)) {
  for (char c : text)
    if (!accept(c)) return false;
  return !text.empty();
}

bool is_decimal(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex(char c) {
  return is_decimal(c) || (c >= 'a' && c <= 'f');
}
bool is_lower_alnum(char c) {
  return is_decimal(c) || (c >= 'a' && c <= 'z');
}

bool known_ending(std::string_view ending) {
  if (ending == ".tmp") return true;
  constexpr std::string_view part = ".part.", poster = ".tmp.mp4";
  if (ending.substr(0, part.size()) != part) return false;
  ending.remove_prefix(part.size());
  if (ending.size() > poster.size() && ending.substr(ending.size() - poster.size()) == poster)
    ending.remove_suffix(poster.size());
  return ending.size() <= 5 && all_of(ending, is_lower_alnum);
}

// Whether a process of that number exists (one we may not signal exists too).
bool process_exists(long pid) {
  if (pid <= 0 || pid != static_cast<pid_t>(pid)) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

}  // namespace

std::string scratch_name(std::string_view ending) {
  static std::atomic<std::uint32_t> serial{0};
  char head[64];
  std::snprintf(head, sizeof head, "%.*s%010ld-%08x", static_cast<int>(kPrefix.size()),
                kPrefix.data(), static_cast<long>(::getpid()),
                static_cast<unsigned>(serial.fetch_add(1)));
  return std::string(head) + std::string(ending);
}

std::optional<long> scratch_owner(std::string_view name) {
  constexpr std::size_t head = kPrefix.size() + kPidDigits + 1 + kSerialDigits;
  if (name.size() <= head || name.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
  std::string_view pid = name.substr(kPrefix.size(), kPidDigits);
  std::string_view serial = name.substr(kPrefix.size() + kPidDigits + 1, kSerialDigits);
  if (!all_of(pid, is_decimal) || name[kPrefix.size() + kPidDigits] != '-' ||
      !all_of(serial, is_hex) || !known_ending(name.substr(head)))
    return std::nullopt;
  return std::stol(std::string(pid));
}

Result<ScratchFile> ScratchFile::create(std::shared_ptr<const OpenFolder> folder,
                                        std::string_view ending) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = scratch_name(ending);
    Fd fd(::openat(folder->fd(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                   0666));
    if (fd.valid()) return ScratchFile(std::move(folder), std::move(name), std::move(fd));
    if (errno != EEXIST) return fail(os_error_text(errno));
  }
  return fail(os_error_text(EEXIST));
}

ScratchFile::ScratchFile(ScratchFile&& o) noexcept
    : folder_(std::move(o.folder_)),
      name_(std::move(o.name_)),
      fd_(std::move(o.fd_)),
      placed_(std::exchange(o.placed_, true)) {}

ScratchFile& ScratchFile::operator=(ScratchFile&& o) noexcept {
  if (this != &o) {
    discard();
    folder_ = std::move(o.folder_);
    name_ = std::move(o.name_);
    fd_ = std::move(o.fd_);
    placed_ = std::exchange(o.placed_, true);
  }
  return *this;
}

ScratchFile::~ScratchFile() {
  discard();
}

std::filesystem::path ScratchFile::path() const {
  return folder_->path() / name_;
}

Status ScratchFile::close() {
  return fd_.close();
}

Status ScratchFile::move_to(const std::string& name) {
  if (auto moved = folder_->rename(name_, name); !moved) return moved;
  placed_ = true;
  return success();
}

Result<bool> ScratchFile::move_to_free_name(const std::string& name) {
  auto moved = folder_->rename_to_free_name(name_, name);
  if (moved && *moved) placed_ = true;
  return moved;
}

Result<bool> ScratchFile::move_over(const std::string& name, const struct stat& held) {
  auto moved = folder_->rename_over(name_, name, held);
  if (moved && *moved) {
    placed_ = true;
  } else {
    // With the names exchanged by another process meanwhile, ours may now hold a file that is
    // not this one: only this one is ever removed.
    struct stat mine {
    }, there{};
    if (::fstat(fd_.get(), &mine) != 0 ||
        ::fstatat(folder_->fd(), name_.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        mine.st_dev != there.st_dev || mine.st_ino != there.st_ino)
      placed_ = true;
  }
  return moved;
}

Status ScratchFile::replace(ScratchFile& other) {
  if (auto moved = folder_->rename(name_, other.name_); !moved) return moved;
  // other's name now holds this file: the old one it stood for is already gone.
  other.fd_ = std::move(fd_);
  placed_ = true;
  return success();
}

void ScratchFile::discard() {
  if (!placed_ && folder_) folder_->remove_quietly(name_);
  placed_ = true;
  fd_.reset();
}

void remove_stale_scratch_files(const OpenFolder& folder) {
  // A listing needs a descriptor that reads; the folder is opened for that from its own.
  Fd listing(::openat(folder.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing.valid()) return;
  DIR* dir = ::fdopendir(listing.get());
  if (!dir) return;
  (void)listing.release();  // the stream owns it now
  const uid_t me = ::geteuid();
  while (const dirent* entry = ::readdir(dir)) {
    std::optional<long> owner = scratch_owner(entry->d_name);
    if (!owner) continue;
    // Only our own files: a link of that name is left alone, whatever it points to, and so is
    // another user's file (root could remove it, but it is no scratch file of ours).
    struct stat st {};
    if (::fstatat(folder.fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(st.st_mode) || st.st_uid != me || process_exists(*owner))
      continue;
    (void)::unlinkat(folder.fd(), entry->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace morvale::platform
