#pragma once
// Names of the hidden files this program writes beside a file before they replace it (a render
// in progress, a save about to be renamed into place), and the clean-up of the ones a killed
// program left behind. Safe from any thread.
//
// A scratch name is ".morvale-{pid}-{serial}{ending}": the pid in 10 decimal digits, the serial
// in 8 hexadecimal digits, so its length never depends on the file it stands for, and a name
// that fits its folder always leaves room for its scratch file.

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/result.hpp"
#include "platform/dirs.hpp"
#include "platform/fd.hpp"

namespace morvale::platform {

// A fresh scratch name with the given ending (".tmp", or ".part" and a container extension
// such as ".part.mp4"); no two calls in one process give the same name.
std::string scratch_name(std::string_view ending);

// The pid of the program that made the name, when the name has exactly the scratch form with
// one of the endings this program uses: ".tmp", or ".part.{1 to 5 lower-case letters or digits}",
// that one optionally followed by ".tmp.mp4" (the poster step's file). Otherwise none.
std::optional<long> scratch_owner(std::string_view name);

// A scratch file this program made itself in an open folder, under a fresh scratch name, with
// O_EXCL and without following links: whatever another user planted at a predictable name is
// passed over, never written through. A child writes it through the descriptor (handed over
// as SpawnOptions::inherit, named /dev/fd/N), never by its name. Removed when dropped,
// unless moved into place. Move-only; one thread at a time.
class ScratchFile {
 public:
  // Failure: the system's text (after 100 names taken, "File exists (os error 17)").
  static Result<ScratchFile> create(std::shared_ptr<const OpenFolder> folder,
                                    std::string_view ending);
  ScratchFile(ScratchFile&& o) noexcept;
  ScratchFile& operator=(ScratchFile&& o) noexcept;
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;
  ~ScratchFile();

  // The open file (read and write), or -1 once closed.
  int fd() const { return fd_.get(); }
  const std::string& name() const { return name_; }
  // The path by which the folder was opened, with the name.
  std::filesystem::path path() const;
  const std::shared_ptr<const OpenFolder>& folder() const { return folder_; }

  // Closes the descriptor now, so that a failing close (a full disk on some file systems) is
  // seen. Failure: the system's text.
  Status close();
  // Renames the file onto `name` in its folder; whatever is there (a link too, not followed) is
  // replaced. From then on it is not removed. Failure: the system's text.
  Status move_to(const std::string& name);
  // Renames the file onto `name` only while nothing is there (false, with nothing renamed, when
  // something is). From then on it is not removed. Failure: the system's text.
  Result<bool> move_to_free_name(const std::string& name);
  // Renames the file onto `name` only while that holds the file `held` names (false, with
  // nothing renamed, when it holds another or none), as OpenFolder::rename_over does. From then on
  // it is not removed. Failure: the system's text.
  Result<bool> move_over(const std::string& name, const struct stat& held);
  // Renames this file onto other's name; other then stands for this file (its descriptor and
  // contents) and this one for nothing. Failure: the system's text, both left as they were.
  Status replace(ScratchFile& other);
  // Removes the file now (a failure is ignored) and closes it.
  void discard();

 private:
  ScratchFile(std::shared_ptr<const OpenFolder> folder, std::string name, Fd fd)
      : folder_(std::move(folder)), name_(std::move(name)), fd_(std::move(fd)) {}

  std::shared_ptr<const OpenFolder> folder_;
  std::string name_;
  Fd fd_;
  bool placed_ = false;  // moved into place (or handed over): nothing to remove
};

// Removes, directly inside the open folder, each regular file of this user's own with a scratch
// name whose process no longer runs. A pid that names any running process, this one included,
// keeps the file. Failures are ignored: the clean-up never stands in the way of the work that
// follows it.
void remove_stale_scratch_files(const OpenFolder& folder);

}  // namespace morvale::platform
