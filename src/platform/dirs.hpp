#pragma once
// Well-known folders and the process environment. Safe from any thread as long as nothing
// changes the environment at the same time (the program never does; tests do so only between
// calls).

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/result.hpp"
#include "platform/fd.hpp"

namespace morvale::platform {

// The value of an environment variable; none when unset or empty.
std::optional<std::string> env_var(const char* name);

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share (HOME, or the user's entry
// in the password database); none when no home can be found.
std::optional<std::filesystem::path> xdg_data_home();

// $XDG_CACHE_HOME when it is an absolute path, else ~/.cache; none when no home can be found.
// Unlike the temporary folder it is the user's own and survives a restart.
std::optional<std::filesystem::path> xdg_cache_home();

// An open folder of the user's own. Files made, renamed or removed through it land in the
// folder that was checked when it was opened, even when its path is later made to name another
// one (a rename, a link put in its place). Move-only; safe from any thread.
class OpenFolder {
 public:
  // Takes over fd, an open folder (O_PATH is enough) reached by path.
  static OpenFolder adopt(Fd fd, std::filesystem::path path) {
    return OpenFolder(std::move(fd), std::move(path));
  }

  // The path the folder was opened by, as written.
  const std::filesystem::path& path() const { return path_; }
  // The open descriptor, for a child that is to start in this folder (SpawnOptions::cwd_fd).
  int fd() const { return fd_.get(); }

  // Creates a new, empty file named prefix, a part no other file has, and suffix; answers the
  // name. Failure: the system's text.
  Result<std::string> create_new_file(std::string_view prefix, std::string_view suffix) const;
  // Renames the file from onto to, both plain names in this folder; whatever is at to (a link
  // too, which is not followed) is replaced. Failure: the system's text.
  Status rename(const std::string& from, const std::string& to) const;
  // Renames the file from onto to, both plain names in this folder, only while nothing is at to:
  // false, with nothing renamed, when something is. Failure: the system's text.
  Result<bool> rename_to_free_name(const std::string& from, const std::string& to) const;
  // Renames the file from onto to, both plain names in this folder, only while to holds the
  // file `held` names (its device and inode; a link is not followed): false, with nothing
  // renamed, when to holds another file or none. The look and the rename are one step: the two
  // names are exchanged, and what came to `from` goes back when it is not that file. Failure:
  // the system's text.
  Result<bool> rename_over(const std::string& from, const std::string& to,
                           const struct stat& held) const;
  // Removes the file name in this folder; a failure is ignored.
  void remove_quietly(const std::string& name) const;
  // Whether the plain name in this folder is a regular file holding at least one byte (a link
  // is not followed); false on any failure.
  bool holds_bytes(const std::string& name) const;

 private:
  friend Result<OpenFolder> open_private_folder(const std::filesystem::path&,
                                                const std::vector<std::string>&);
  OpenFolder(Fd fd, std::filesystem::path path) : fd_(std::move(fd)), path_(std::move(path)) {}

  Fd fd_;
  std::filesystem::path path_;
};

// Opens the existing folder at path, following links as the path leads. Failure: the system's
// text.
Result<OpenFolder> open_folder(const std::filesystem::path& path);

// Opens root/below[0]/below[1]/..., level by level, creating what is missing owner-only (mode
// 0700, as the base-directory rules ask). The root (the user's cache folder, which the user may
// have made a link to a folder elsewhere) must be a folder of this user's own; others' right to
// write in it is taken away (a sticky folder others write in, such as /tmp, is refused instead).
// Every level below must be a real folder (not a link) of this user's own; one that others may
// enter is narrowed to 0700. Each level is checked on the open folder itself, so nothing swapped in
// between two steps is followed. Failure: the system's text, or "not a folder of this user's own:
// {path}".
Result<OpenFolder> open_private_folder(const std::filesystem::path& root,
                                       const std::vector<std::string>& below);

// The application data folder (as the host names it, $XDG_DATA_HOME/com.tallowick.morvale),
// opened as open_private_folder opens below the user's data folder, so that what the program
// keeps there lands nowhere else. Failure: its text.
Result<OpenFolder> open_app_data_folder(const std::filesystem::path& app_data_dir);

// The system's temporary folder ($TMPDIR, else /tmp), which must be an existing folder.
Result<std::filesystem::path> temp_dir();

}  // namespace morvale::platform
