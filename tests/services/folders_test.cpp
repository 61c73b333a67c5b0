// The program's own folders (the thumbnails and the demo's output): in the user's cache folder,
// owner-only, never a fixed name in the shared temporary folder.

#include "commands/folders.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "commands/onboarding.hpp"
#include "support/env.hpp"
#include "support/fixtures.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

struct Folder {
  const char* name;  // the sub-folder of the cache folder
  std::function<Result<std::string>()> command;
  const char* failure;  // the command's own prefix
};

const Folder folders[] = {
    {"thumbnails", get_thumbnail_dir, "Failed to create thumbnail directory: "},
    {"demo_output", get_temp_output_dir, "Failed to create temp dir: "},
};

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0xFFFF;
}

// The folders of the cache tree the command made, each owner-only.
void expect_private(const fs::path& cache, const fs::path& dir) {
  for (auto p = dir; p != cache.parent_path(); p = p.parent_path())
    EXPECT_EQ(mode_of(p), 0700u) << p;
}

class OwnFolders : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(tmp / "shared"); }

  TempDir tmp;
  fs::path cache = tmp / "cache";
  ScopedEnv xdg{"XDG_CACHE_HOME", cache.string()};
  ScopedEnv shared_tmp{"TMPDIR", (tmp / "shared").string()};
};

TEST_F(OwnFolders, LiveInTheUsersCacheFolderOwnerOnly) {
  for (const auto& f : folders) {
    SCOPED_TRACE(f.name);
    auto first = f.command();
    ASSERT_TRUE(first) << first.error();
    const fs::path dir = cache / "com.tallowick.morvale" / f.name;
    EXPECT_EQ(*first, dir.string());
    EXPECT_TRUE(fs::is_directory(dir));
    expect_private(cache, dir);
    // Called again: the same folder, its content kept.
    testing::write_file(dir / "0001.mp4", "rendered");
    auto second = f.command();
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(testing::read_file(dir / "0001.mp4"), "rendered");
  }
  EXPECT_EQ(testing::names_in(tmp / "shared"), std::vector<std::string>{});
}

TEST_F(OwnFolders, FallBackToTheCacheFolderInTheHomeFolder) {
  const fs::path home = tmp / "home";
  ScopedEnv home_env("HOME", home.string());
  for (const char* unset_or_relative : {"", "relative/cache"}) {
    ScopedEnv env("XDG_CACHE_HOME", *unset_or_relative
                                        ? std::optional<std::string>(unset_or_relative)
                                        : std::nullopt);
    for (const auto& f : folders) {
      SCOPED_TRACE(std::string(f.name) + " with XDG_CACHE_HOME '" + unset_or_relative + "'");
      auto dir = f.command();
      ASSERT_TRUE(dir) << dir.error();
      EXPECT_EQ(*dir, (home / ".cache" / "com.tallowick.morvale" / f.name).string());
    }
  }
}

TEST_F(OwnFolders, NarrowAFolderOthersCouldEnter) {
  for (const auto& f : folders) {
    SCOPED_TRACE(f.name);
    const fs::path dir = cache / "com.tallowick.morvale" / f.name;
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::all);
    ASSERT_TRUE(f.command());
    EXPECT_EQ(mode_of(dir), 0700u);
  }
}

TEST_F(OwnFolders, RefuseWhatIsNotAFolderOfTheirOwn) {
  const fs::path app = cache / "com.tallowick.morvale";
  for (const auto& f : folders) {
    SCOPED_TRACE(f.name);
    TempDir elsewhere;
    fs::remove_all(cache);
    fs::create_directories(app);
    fs::create_directory_symlink(elsewhere.path(), app / f.name);
    EXPECT_EQ(f.command().error(), std::string(f.failure) + "not a folder of this user's own: " +
                                       (app / f.name).string());
    EXPECT_EQ(testing::names_in(elsewhere.path()), std::vector<std::string>{});

    fs::remove(app / f.name);
    testing::write_file(app / f.name, "a file in the way");
    EXPECT_EQ(f.command().error(), std::string(f.failure) + "not a folder of this user's own: " +
                                       (app / f.name).string());

    fs::remove_all(cache);
    fs::create_directories(cache);
    testing::write_file(app, "a file in the way");
    EXPECT_EQ(f.command().error(),
              std::string(f.failure) + "not a folder of this user's own: " + app.string());
  }
}

// Each level from the user's cache folder down, with what a level left open to others becomes:
// the cache folder loses others' right to write, the program's own folders become owner-only.
struct Level {
  const char* name;
  std::function<fs::path(const fs::path& cache, const char* folder)> path;
  unsigned narrowed;
};

const Level levels[] = {
    {"the cache folder", [](const fs::path& cache, const char*) { return cache; }, 0755},
    {"the program's folder",
     [](const fs::path& cache, const char*) { return cache / "com.tallowick.morvale"; }, 0700},
    {"the folder itself",
     [](const fs::path& cache, const char* f) { return cache / "com.tallowick.morvale" / f; },
     0700},
};

TEST_F(OwnFolders, NarrowEveryLevelOthersCouldWriteIn) {
  for (const auto& f : folders) {
    fs::remove_all(cache);
    fs::create_directories(cache / "com.tallowick.morvale" / f.name);
    for (const auto& level : levels) fs::permissions(level.path(cache, f.name), fs::perms::all);
    ASSERT_TRUE(f.command());
    for (const auto& level : levels) {
      EXPECT_EQ(mode_of(level.path(cache, f.name)), level.narrowed) << f.name << ", " << level.name;
    }
  }
}

TEST_F(OwnFolders, RefuseALinkBelowTheCacheFolder) {
  for (const auto& f : folders) {
    for (const auto& level : levels) {
      if (level.path(cache, f.name) == cache) continue;  // the user's own link there: see below
      SCOPED_TRACE(std::string(f.name) + ", " + level.name);
      TempDir elsewhere;
      fs::create_directories(elsewhere / "thumbnails");
      fs::create_directories(elsewhere / "demo_output");
      fs::remove_all(cache);
      const fs::path linked = level.path(cache, f.name);
      fs::create_directories(linked.parent_path());
      fs::create_directory_symlink(elsewhere.path(), linked);
      EXPECT_EQ(testing::error_of(f.command()),
                std::string(f.failure) + "not a folder of this user's own: " + linked.string());
      EXPECT_EQ(testing::names_in(elsewhere.path()),
                (std::vector<std::string>{"demo_output", "thumbnails"}));
      EXPECT_EQ(testing::names_in(elsewhere / f.name), std::vector<std::string>{});
    }
  }
}

TEST_F(OwnFolders, FollowTheUsersOwnLinkToTheCacheFolder) {
  TempDir real;
  fs::create_directory_symlink(real.path(), cache);
  for (const auto& f : folders) {
    SCOPED_TRACE(f.name);
    auto dir = f.command();
    ASSERT_TRUE(dir) << dir.error();
    EXPECT_EQ(*dir, (cache / "com.tallowick.morvale" / f.name).string());
    EXPECT_TRUE(fs::is_directory(real / "com.tallowick.morvale" / f.name));
  }
}

// A cache folder shared on purpose (sticky and open to all, as /tmp is) is not taken from the
// others: it is refused and left as it was.
TEST_F(OwnFolders, RefuseASharedStickyCacheFolder) {
  for (const auto& f : folders) {
    SCOPED_TRACE(f.name);
    fs::remove_all(cache);
    fs::create_directories(cache);
    fs::permissions(cache, fs::perms::all | fs::perms::sticky_bit);
    EXPECT_EQ(testing::error_of(f.command()),
              std::string(f.failure) + "not a folder of this user's own: " + cache.string());
    EXPECT_EQ(mode_of(cache), 01777u);
    EXPECT_EQ(testing::names_in(cache), std::vector<std::string>{});
  }
}

// "Another user" is the unprivileged account; only root can hand folders to it.
constexpr uid_t kOtherUser = 65534;

#define SKIP_UNLESS_ROOT() \
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders to another user"

TEST_F(OwnFolders, RefuseALevelOfAnotherUser) {
  SKIP_UNLESS_ROOT();
  for (const auto& f : folders) {
    for (const auto& level : levels) {
      SCOPED_TRACE(std::string(f.name) + ", " + level.name);
      fs::remove_all(cache);
      const fs::path theirs = level.path(cache, f.name);
      fs::create_directories(theirs);
      ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
      EXPECT_EQ(testing::error_of(f.command()),
                std::string(f.failure) + "not a folder of this user's own: " + theirs.string());
      // Nothing was made inside it.
      EXPECT_EQ(testing::names_in(theirs), std::vector<std::string>{});
    }
  }
}

// Runs step as the other user in a child process; answers the errno it ended with (0: done).
int errno_as_other_user(const std::function<int()>& step) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(255);
    ::_exit(step() == 0 ? 0 : errno);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The program's folder left open to everyone: once the program has checked it, another user can
// no longer put a link of theirs in the place of the thumbnail folder.
TEST_F(OwnFolders, AnotherUserCannotSwapAFolderOnceChecked) {
  SKIP_UNLESS_ROOT();
  fs::permissions(tmp.path(),
                  fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  const fs::path app = cache / "com.tallowick.morvale";
  for (const auto& f : folders) {
    SCOPED_TRACE(f.name);
    fs::remove_all(cache);
    fs::create_directories(app / f.name);
    fs::permissions(cache, fs::perms::all);
    fs::permissions(app, fs::perms::all);
    ASSERT_TRUE(f.command());
    const fs::path dir = app / f.name;
    const fs::path moved = app / "moved";
    EXPECT_EQ(errno_as_other_user([&] { return ::rename(dir.c_str(), moved.c_str()); }), EACCES);
    EXPECT_EQ(errno_as_other_user([&] { return ::symlink("/tmp", (app / "planted").c_str()); }),
              EACCES);
    EXPECT_EQ(errno_as_other_user([&] { return ::rename(app.c_str(), (cache / "moved").c_str()); }),
              EACCES);
    EXPECT_EQ(testing::names_in(app), std::vector<std::string>{f.name});
  }
}

// The web view's folders: its data below the data folder, its cache the program's cache folder,
// each checked like the others; a link at any level of the program's own is refused.
TEST_F(OwnFolders, WebViewFoldersAreCheckedLikeTheOthers) {
  const fs::path data = tmp / "data";
  ScopedEnv xdg_data{"XDG_DATA_HOME", data.string()};
  const fs::path app_cache = cache / "com.tallowick.morvale";
  const fs::path app_data = data / "com.tallowick.morvale";
  struct Case {
    std::string name;
    fs::path link;  // made a link to a folder elsewhere; empty: none
    std::string error;
  } cases[] = {
      {"none", {}, "(succeeded)"},
      {"the program's cache folder", app_cache,
       "not a folder of this user's own: " + app_cache.string()},
      {"the program's data folder", app_data,
       "not a folder of this user's own: " + app_data.string()},
      {"the web view's data folder", app_data / "webview",
       "not a folder of this user's own: " + (app_data / "webview").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir elsewhere;
    fs::remove_all(cache);
    fs::remove_all(data);
    if (!c.link.empty()) {
      fs::create_directories(c.link.parent_path());
      fs::create_directory_symlink(elsewhere.path(), c.link);
    }
    auto folders = web_view_folders();
    EXPECT_EQ(testing::error_of(folders), c.error);
    if (folders) {
      EXPECT_EQ(folders->data, app_data / "webview");
      EXPECT_EQ(folders->cache, app_cache);
      expect_private(data, folders->data);
      expect_private(cache, folders->cache);
    }
    EXPECT_EQ(testing::names_in(elsewhere.path()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace morvale
