#pragma once
// Links made by another user, as in a shared folder like /tmp, and another user's process at
// work there. Acting as another user needs root: tests skip with kNeedsRoot otherwise.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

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

// A fresh folder directly under "/" (mode 0711), removed with everything in it when dropped:
// another user passes through it to what a test makes inside, whatever the modes of the folders
// above the temporary folder are. Needs root.
class SharedRoot {
 public:
  SharedRoot();
  SharedRoot(const SharedRoot&) = delete;
  SharedRoot& operator=(const SharedRoot&) = delete;
  ~SharedRoot();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Whether another user can reach path (look at it, through every folder on the way): a child
// process that takes that user's ids and asks.
bool other_user_reaches(const std::filesystem::path& path, uid_t as = kOtherUser);

// Why a two-user test cannot run here, or none: not root, or the other user cannot reach
// `place` (a test then skips with this text rather than fail as if the program were wrong).
std::optional<std::string> why_no_second_user(const std::filesystem::path& place);

// Another user's process that opens the FIFO for reading and then never reads, until dropped
// (it is then killed and reaped). Waits until the FIFO is open. Needs root.
class HeldFifoReader {
 public:
  explicit HeldFifoReader(const std::filesystem::path& fifo, uid_t as = kOtherUser);
  HeldFifoReader(const HeldFifoReader&) = delete;
  HeldFifoReader& operator=(const HeldFifoReader&) = delete;
  ~HeldFifoReader();

 private:
  pid_t pid_ = -1;
};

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
