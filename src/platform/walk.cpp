#include "platform/walk.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <deque>
#include <iterator>
#include <utility>

#include "platform/os_error.hpp"

namespace morvale::platform {

namespace fs = std::filesystem;

bool others_may_write(const struct stat& folder) {
  const uid_t me = ::geteuid();
  if (folder.st_uid != me && folder.st_uid != 0) return true;
  return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

Status may_follow(const fs::path& link, const struct stat& link_st, const struct stat& folder) {
  if (link_st.st_uid == ::geteuid() || link_st.st_uid == folder.st_uid) return success();
  if (!others_may_write(folder)) return success();
  return fail("not following another user's link in a shared folder: " + link.string());
}

Status may_replace(const fs::path& path, const struct stat& file, const struct stat& folder) {
  if (file.st_uid == ::geteuid() || file.st_uid == folder.st_uid) return success();
  if ((folder.st_mode & S_ISVTX) == 0 || !others_may_write(folder)) return success();
  return fail("not writing into another user's file in a shared folder: " + path.string());
}

namespace {

constexpr int kMaxLinks = 40;  // the kernel's own limit for one lookup

Error errno_error() {
  return fail(os_error_text(errno));
}

Result<Fd> open_at(int dir, const char* name, int flags) {
  Fd fd(::openat(dir, name, O_PATH | O_CLOEXEC | flags));
  if (!fd.valid()) return errno_error();
  return fd;
}

// What a link says, read from the link itself, so that it is the very link that was judged.
Result<fs::path> link_text(int link_fd) {
  std::string text(PATH_MAX, '\0');
  const ssize_t n = ::readlinkat(link_fd, "", text.data(), text.size());
  if (n < 0) return errno_error();
  text.resize(static_cast<std::size_t>(n));
  return fs::path(text);
}

class Walker {
 public:
  Walker(const Walk& how, Fd start, fs::path start_path, const fs::path& relative)
      : how_(how), fd_(std::move(start)), path_(std::move(start_path)) {
    todo_.assign(relative.begin(), relative.end());
  }

  Result<Walked> run() {
    while (!todo_.empty()) {
      fs::path part = std::move(todo_.front());
      todo_.pop_front();
      const bool last = todo_.empty();
      if (part.empty() || part == ".") {
        // A path that ends in a folder ("/a/b/", "/a/.") names no file in it.
        if (last && how_.ends == Ends::in_name) return fail(os_error_text(EISDIR));
        continue;
      }
      if (!fd_.valid()) {  // past a missing part: kept as written
        path_ = part == ".." ? path_.parent_path() : path_ / part;
        continue;
      }
      if (part == "..") {
        if (last && how_.ends == Ends::in_name) return fail(os_error_text(EISDIR));
        auto up = open_at(fd_.get(), "..", O_DIRECTORY);
        if (!up) return std::move(up).take_error();
        fd_ = std::move(up).value();
        path_ = path_.parent_path();
        continue;
      }
      auto ends = step(part, last);
      if (!ends) return std::move(ends).take_error();
      if (*ends) return Walked{std::move(fd_), std::move(path_), part.string()};
    }
    return Walked{std::move(fd_), std::move(path_), std::string()};
  }

 private:
  // One level: into the folder named part, through the link named part, or (answering true) to
  // the end of the walk with part as the name in the folder reached.
  Result<bool> step(const fs::path& part, bool last) {
    const bool name_here = last && how_.ends == Ends::in_name;
    const bool name_if_file = last && how_.ends == Ends::anywhere;
    Fd fd(::openat(fd_.get(), part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid() && errno == ENOENT) return missing(part, name_here || name_if_file);
    if (!fd.valid()) return errno_error();
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) return errno_error();
    if (S_ISLNK(st.st_mode)) {
      if (auto on = follow(fd, st, path_ / part); !on) return std::move(on).take_error();
      return false;
    }
    if (name_here || (name_if_file && !S_ISDIR(st.st_mode))) return true;
    if (!S_ISDIR(st.st_mode)) return fail(os_error_text(ENOTDIR));
    fd_ = std::move(fd);
    path_ /= part;
    return false;
  }

  Result<bool> missing(const fs::path& part, bool name_here) {
    if (name_here) return true;  // a new file
    if (how_.missing == Missing::keep_as_written) {
      fd_.reset();
      path_ /= part;
      return false;
    }
    if (how_.missing == Missing::refuse) return fail(os_error_text(ENOENT));
    // Bounded like links: a folder removed each time it is made would otherwise hold us here.
    if (++links_ > kMaxLinks) return fail(os_error_text(ELOOP));
    // The folder that could not be made is named: the cause alone (a read-only disk, a folder
    // of another's) would not say where.
    if (::mkdirat(fd_.get(), part.c_str(), 0777) != 0 && errno != EEXIST)
      return fail((path_ / part).string() + ": " + os_error_text(errno));
    todo_.push_front(part);  // walked again: what is there now is judged like anything else
    return false;
  }

  // Goes on from a link met at `at` when the rule lets it: its text is walked next.
  Status follow(const Fd& link, const struct stat& link_st, const fs::path& at) {
    if (++links_ > kMaxLinks) return fail(os_error_text(ELOOP));
    if (how_.links == Links::judged) {
      struct stat folder {};
      if (::fstat(fd_.get(), &folder) != 0) return errno_error();
      if (auto allowed = may_follow(at, link_st, folder); !allowed) return allowed;
    }
    auto target = link_text(link.get());
    if (!target) return std::move(target).take_error();
    if (target->is_absolute()) {
      auto root = open_at(AT_FDCWD, "/", O_DIRECTORY);
      if (!root) return std::move(root).take_error();
      fd_ = std::move(root).value();
      path_ = "/";
    }
    const fs::path rest = target->relative_path();
    todo_.insert(todo_.begin(), rest.begin(), rest.end());
    return success();
  }

  const Walk& how_;
  Fd fd_;
  fs::path path_;
  std::deque<fs::path> todo_;
  int links_ = 0;
};

}  // namespace

Result<Walked> walk_path(const fs::path& path, const Walk& how) {
  if (!path.is_absolute()) return fail("not an absolute path: " + path.string());
  auto root = open_at(AT_FDCWD, "/", O_DIRECTORY);
  if (!root) return std::move(root).take_error();
  return Walker(how, std::move(root).value(), "/", path.relative_path()).run();
}

Result<Walked> walk_below(int folder, const fs::path& folder_path, const fs::path& relative,
                          const Walk& how) {
  auto start = open_at(folder, ".", O_DIRECTORY);
  if (!start) return std::move(start).take_error();
  return Walker(how, std::move(start).value(), folder_path, relative).run();
}

}  // namespace morvale::platform
