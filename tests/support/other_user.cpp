#include "support/other_user.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

namespace morvale::testing {
namespace fs = std::filesystem;

bool can_act_as_other_users() {
  return ::geteuid() == 0;
}

fs::path make_folder(const fs::path& path, mode_t mode, uid_t owner) {
  // chmod last: mkdir's own mode passes through the umask.
  if (::mkdir(path.c_str(), 0700) != 0 ||
      ::chown(path.c_str(), owner, static_cast<gid_t>(-1)) != 0 || ::chmod(path.c_str(), mode) != 0)
    throw std::runtime_error("cannot make the folder " + path.string());
  return path;
}

fs::path make_link(const fs::path& link, const fs::path& target, uid_t owner) {
  if (::symlink(target.c_str(), link.c_str()) != 0 ||
      ::lchown(link.c_str(), owner, static_cast<gid_t>(-1)) != 0)
    throw std::runtime_error("cannot make the link " + link.string());
  return link;
}

}  // namespace morvale::testing
