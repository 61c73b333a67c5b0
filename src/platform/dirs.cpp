#include "platform/dirs.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/os_error.hpp"

namespace morvale::platform {
namespace {

std::optional<std::filesystem::path> home_dir() {
  if (auto home = env_var("HOME")) return std::filesystem::path(*home);
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir || found->pw_dir[0] == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(found->pw_dir);
}

}  // namespace

std::optional<std::string> env_var(const char* name) {
  const char* value = std::getenv(name);
  if (!value || value[0] == '\0') return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> xdg_data_home() {
  // The base-directory rules say a relative XDG_DATA_HOME is invalid and must be ignored.
  if (auto data = env_var("XDG_DATA_HOME"); data && (*data)[0] == '/')
    return std::filesystem::path(*data);
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / ".local" / "share";
}

std::optional<std::filesystem::path> xdg_cache_home() {
  if (auto cache = env_var("XDG_CACHE_HOME"); cache && (*cache)[0] == '/')
    return std::filesystem::path(*cache);
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home / ".cache";
}

namespace {

Error not_own_folder(const std::filesystem::path& path) {
  return fail("not a folder of this user's own: " + path.string());
}

// Creates the root and its missing parents owner-only; what exists is left as it is here.
Status make_root(const std::filesystem::path& root) {
  std::filesystem::path prefix;
  for (const auto& part : root) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error_text(errno));
  }
  return success();
}

// The checks every level gets on its open descriptor: this user's own, and at most `allowed`
// for the others (narrowed when it allows more).
Status own_and_narrowed(int fd, const std::filesystem::path& path, mode_t allowed) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return fail(os_error_text(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return not_own_folder(path);
  const mode_t mode = st.st_mode & 07777;
  const mode_t extra = mode & 077 & ~allowed;
  // A sticky folder others may write in is shared on purpose (a temporary folder, even when this
  // user owns it): it is refused, not taken away from the others.
  if (extra != 0 && (mode & S_ISVTX) != 0 && (mode & 022) != 0) return not_own_folder(path);
  if (extra != 0 && ::fchmod(fd, mode & ~extra) != 0) return fail(os_error_text(errno));
  return success();
}

// Opens (creating when missing) the level name inside the open folder parent, never through a
// link.
Result<Fd> open_level(int parent, const std::string& name, const std::filesystem::path& path) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return not_own_folder(path);
  if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
    return fail(os_error_text(errno));
  Fd fd(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.valid()) return fd;
  if (errno == ELOOP || errno == ENOTDIR) return not_own_folder(path);
  return fail(os_error_text(errno));
}

}  // namespace

Result<std::string> OpenFolder::create_new_file(std::string_view prefix,
                                                std::string_view suffix) const {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = std::string(prefix) + std::to_string(::getpid()) + "-" +
                             std::to_string(counter.fetch_add(1)) + std::string(suffix);
    const Fd made(::openat(fd_.get(), name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (made.valid()) return name;
    if (errno != EEXIST) return fail(os_error_text(errno));
  }
  return fail(os_error_text(EEXIST));
}

Status OpenFolder::rename(const std::string& from, const std::string& to) const {
  if (::renameat(fd_.get(), from.c_str(), fd_.get(), to.c_str()) != 0)
    return fail(os_error_text(errno));
  return success();
}

Result<bool> OpenFolder::rename_to_free_name(const std::string& from, const std::string& to) const {
  if (::renameat2(fd_.get(), from.c_str(), fd_.get(), to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL) return fail(os_error_text(errno));
  // A file system without that rename: a new link is made only where no name is, then the old
  // name goes.
  if (::linkat(fd_.get(), from.c_str(), fd_.get(), to.c_str(), 0) == 0) {
    (void)::unlinkat(fd_.get(), from.c_str(), 0);
    return true;
  }
  if (errno == EEXIST) return false;
  // Nor links (vfat): looked at just before the rename, the best such a folder allows.
  struct stat st {};
  if (::fstatat(fd_.get(), to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return false;
  if (auto moved = rename(from, to); !moved) return std::move(moved).take_error();
  return true;
}

namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

Result<bool> OpenFolder::rename_over(const std::string& from, const std::string& to,
                                     const struct stat& held) const {
  struct stat there {};
  if (::renameat2(fd_.get(), from.c_str(), fd_.get(), to.c_str(), RENAME_EXCHANGE) != 0) {
    if (errno == ENOENT) return false;
    if (errno != EINVAL) return fail(os_error_text(errno));
    // A file system without that rename (vfat): looked at just before the rename, the best such
    // a folder allows.
    if (::fstatat(fd_.get(), to.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
        !same_file(there, held))
      return false;
    if (auto moved = rename(from, to); !moved) return std::move(moved).take_error();
    return true;
  }
  if (::fstatat(fd_.get(), from.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      same_file(there, held)) {
    remove_quietly(from);
    return true;
  }
  // Another file had come to the name: it is given its name back.
  if (::renameat2(fd_.get(), from.c_str(), fd_.get(), to.c_str(), RENAME_EXCHANGE) != 0)
    return fail(os_error_text(errno));
  return false;
}

void OpenFolder::remove_quietly(const std::string& name) const {
  (void)::unlinkat(fd_.get(), name.c_str(), 0);
}

bool OpenFolder::holds_bytes(const std::string& name) const {
  struct stat st {};
  if (::fstatat(fd_.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return S_ISREG(st.st_mode) && st.st_size > 0;
}

Result<OpenFolder> open_folder(const std::filesystem::path& path) {
  Fd fd(::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return fail(os_error_text(errno));
  return OpenFolder::adopt(std::move(fd), path);
}

Result<OpenFolder> open_private_folder(const std::filesystem::path& root,
                                       const std::vector<std::string>& below) {
  if (auto made = make_root(root); !made) return std::move(made).take_error();
  // The root is opened through a link the user may have put there; what it leads to is checked.
  Fd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!root_fd.valid()) return fail(os_error_text(errno));
  OpenFolder folder(std::move(root_fd), root);
  if (auto st = own_and_narrowed(folder.fd(), root, 055); !st) return std::move(st).take_error();
  for (const auto& name : below) {
    const std::filesystem::path path = folder.path_ / name;
    auto level = open_level(folder.fd(), name, path);
    if (!level) return std::move(level).take_error();
    folder = OpenFolder(std::move(level).value(), path);
    if (auto st = own_and_narrowed(folder.fd(), path, 0); !st) return std::move(st).take_error();
  }
  return folder;
}

Result<OpenFolder> open_app_data_folder(const std::filesystem::path& app_data_dir) {
  return open_private_folder(app_data_dir.parent_path(), {app_data_dir.filename().string()});
}

Result<std::filesystem::path> temp_dir() {
  std::error_code ec;
  auto dir = std::filesystem::temp_directory_path(ec);
  if (ec) return fail(os_error_text(ec));
  return dir;
}

}  // namespace morvale::platform
