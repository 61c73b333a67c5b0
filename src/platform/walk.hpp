#pragma once
// The one walk of a path: level by level from "/" (or from a folder already open), each level
// opened inside the one before without following a link by itself, the way the system walks the
// path otherwise. A link is met as a link, judged by the rule for folders that other users can
// write, and its text walked from there. Whatever is swapped into the path after a step, the walk
// goes on from the very folder that step opened. Safe from any thread.

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "model/result.hpp"
#include "platform/fd.hpp"

namespace morvale::platform {

// Whether a user other than this one (or root) can make names in the folder: its group or the
// others may write there, or it belongs to another user, who can give that right to anyone.
bool others_may_write(const struct stat& folder);

// In a folder others can write, a link is followed only when this user or the folder's owner made
// it: otherwise another user could point a name at one of our files and have us replace it.
// Failure: "not following another user's link in a shared folder: {link}".
Status may_follow(const std::filesystem::path& link, const struct stat& link_st,
                  const struct stat& folder);

// A file already at a name is never written into; it is replaced by a new file of our own. In a
// sticky folder others can write (like /tmp), another user's file is refused instead unless the
// folder's owner made it, as the system refuses to let us rename over it. Failure: "not writing
// into another user's file in a shared folder: {path}".
Status may_replace(const std::filesystem::path& path, const struct stat& file,
                   const struct stat& folder);

enum class Links {
  judged,  // by may_follow
  all,     // every link, as the system does
};
enum class Missing {
  refuse,           // the system's text ("No such file or directory (os error 2)")
  create,           // a missing folder is made (0777 less the umask) and walked into
  keep_as_written,  // the rest of the path is kept as written (nothing to open there)
};
enum class Ends {
  in_folder,  // the whole path is a folder
  in_name,    // the last part is a name in the folder reached (which may hold nothing yet)
  anywhere,   // like in_folder, but a last part that is no folder is a name, as in_name
};

struct Walk {
  Links links = Links::judged;
  Missing missing = Missing::refuse;
  Ends ends = Ends::in_folder;
};

// Where a walk ended: the folder reached, open (O_PATH), and the path that led there with every
// link replaced by what it says; for Ends::in_name, the name in it. When the rest of a path was
// kept as written, folder holds nothing and path is the whole path.
struct Walked {
  Fd folder;
  std::filesystem::path path;
  std::string name;
};

// Walks an absolute path from "/". Failure: may_follow's text, the system's text (a loop of
// links: "Too many levels of symbolic links (os error 40)"; a path that ends in a folder where a
// name is wanted: "Is a directory (os error 21)"), or "not an absolute path: {path}".
Result<Walked> walk_path(const std::filesystem::path& path, const Walk& how);

// Walks a relative path from a folder already open, reached by folder_path. Failure: as
// walk_path.
Result<Walked> walk_below(int folder, const std::filesystem::path& folder_path,
                          const std::filesystem::path& relative, const Walk& how);

}  // namespace morvale::platform
