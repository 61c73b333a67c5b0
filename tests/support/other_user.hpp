#pragma once
// Links made by another user, as in a shared folder like /tmp, and another user's process at
// work there. Acting as another user needs root: tests skip with kNeedsRoot otherwise.

#include <sys/types.h>

#include <filesystem>

namespace morvale::testing {

inline constexpr uid_t kOtherUser = 65534;  // "nobody"
inline constexpr const char* kNeedsRoot =
    "needs root: only root can make a file that belongs to another user";

bool can_act_as_other_users();

// A folder with exactly this mode (sticky bit included) and owner; answers path.
std::filesystem::path make_folder(const std::filesystem::path& path, mode_t mode, uid_t owner);

// A symbolic link at `link` pointing to `target`, owned by `owner`; answers link.
std::filesystem::path make_link(const std::filesystem::path& link,
                                const std::filesystem::path& target, uid_t owner);

// Another user's process that exchanges two names (renameat2 with RENAME_EXCHANGE) over and
// over, as fast as it can, until it is dropped (it is then killed and reaped). Needs root.
class SwapLoop {
 public:
  SwapLoop(const std::filesystem::path& a, const std::filesystem::path& b, uid_t as = kOtherUser);
  SwapLoop(const SwapLoop&) = delete;
  SwapLoop& operator=(const SwapLoop&) = delete;
  ~SwapLoop();

 private:
  pid_t pid_ = -1;
};

}  // namespace morvale::testing
