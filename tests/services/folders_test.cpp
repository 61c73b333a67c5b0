// The program's own folders (the thumbnails and the demo's output): in the user's cache folder,
// owner-only, never a fixed name in the shared temporary folder.

#include "commands/folders.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
  for (auto p = dir; p != cache.parent_path(); p = p.parent_path()) EXPECT_EQ(mode_of(p), 0700u) << p;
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
    ScopedEnv env("XDG_CACHE_HOME", *unset_or_relative ? std::optional<std::string>(unset_or_relative) : std::nullopt);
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
    EXPECT_EQ(f.command().error(), std::string(f.failure) + "not a folder of this user's own: " + (app / f.name).string());
    EXPECT_EQ(testing::names_in(elsewhere.path()), std::vector<std::string>{});

    fs::remove(app / f.name);
    testing::write_file(app / f.name, "a file in the way");
    EXPECT_EQ(f.command().error(), std::string(f.failure) + "not a folder of this user's own: " + (app / f.name).string());

    fs::remove_all(cache);
    fs::create_directories(cache);
    testing::write_file(app, "a file in the way");
    EXPECT_EQ(f.command().error(), std::string(f.failure) + "Not a directory (os error 20)");
  }
}

}  // namespace
}  // namespace morvale
