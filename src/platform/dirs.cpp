#include "platform/dirs.hpp"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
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

Status create_private_directories(const std::filesystem::path& path) {
  std::filesystem::path prefix;
  for (const auto& part : path) {
    prefix /= part;
    if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error_text(errno));
  }
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(os_error_text(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
    return fail("not a folder of this user's own: " + path.string());
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0) return fail(os_error_text(errno));
  return success();
}

Result<std::filesystem::path> temp_dir() {
  std::error_code ec;
  auto dir = std::filesystem::temp_directory_path(ec);
  if (ec) return fail(os_error_text(ec));
  return dir;
}

}  // namespace morvale::platform
