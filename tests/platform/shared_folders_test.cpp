// Writing where other users can make names: their links, their files, their FIFOs and what a
// killed program of ours left behind, each tried with a real second user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/file_io.hpp"
#include "platform/scratch.hpp"
#include "support/fixtures.hpp"
#include "support/other_user.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using testing::error_of;
using testing::kOtherUser;
using testing::names_in;

const struct Writer {
  const char* name;
  std::function<Status(const fs::path&)> call;
} kWriters[] = {
    {"a save", [](const fs::path& p) { return platform::write_file_atomic(p, "mine"); }},
    {"an export",
     [](const fs::path& p) -> Status {
       auto writer = platform::FileWriter::create(p, 64);
       if (!writer) return std::move(writer).take_error();
       if (auto st = writer->write("mine"); !st) return st;
       return writer->commit();
     }},
};

struct stat stat_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) ADD_FAILURE() << "nothing at " << path;
  return st;
}

// A file another user left at the name in a folder they can write is replaced by a file of our
// own: what we write never reaches their file, which they could read, and a colleague's project
// in a team folder can still be saved over. In a sticky folder the
// system keeps us from renaming over it, so it is refused as before.
TEST(SharedFolders, AnotherUsersFileIsReplacedNeverWrittenInto) {
  testing::SharedRoot place;
  if (auto why = testing::why_no_second_user(place.path())) GTEST_SKIP() << *why;
  const uid_t me = ::geteuid();
  const struct Case {
    const char* name;
    mode_t folder_mode;
    uid_t folder_owner;
    bool replaced;
  } cases[] = {
      {"a folder of mine writable by all", 0777, me, true},
      {"a folder of mine its group can write", 0775, me, true},
      {"a team folder of another user", 0775, kOtherUser, true},
      {"a sticky folder of mine writable by all", 01777, me, false},
  };
  for (const auto& w : kWriters) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(w.name) + ", " + c.name);
      const auto folder = testing::make_folder(place / "docs", c.folder_mode, c.folder_owner);
      const auto target = testing::write_file(folder / "m.csv", "theirs");
      ASSERT_EQ(::chown(target.c_str(), kOtherUser, kOtherUser), 0);
      ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
      const auto kept = place / "their-file";  // the other user's own name for that file
      ASSERT_EQ(::link(target.c_str(), kept.c_str()), 0);
      Status st = w.call(target);
      if (c.replaced) {
        EXPECT_TRUE(st) << error_of(st);
        EXPECT_EQ(testing::read_file(target), "mine");
        EXPECT_EQ(stat_of(target).st_uid, me);
      } else {
        EXPECT_EQ(error_of(st),
                  "not writing into another user's file in a shared folder: " + target.string());
      }
      EXPECT_EQ(testing::read_file(kept), "theirs") << "written into their file";
      EXPECT_EQ(names_in(folder), std::vector<std::string>{"m.csv"});
      fs::remove_all(folder);
      fs::remove(kept);
    }
  }
}

// A replaced file keeps only the read and write bits of its owner and group and the others'
// read bit; a file another user planted with every bit set does not pass on the right to run
// it, to rewrite it, or its set-ID bits.
TEST(SharedFolders, AReplacedFilePassesOnOnlyItsReadAndWriteBits) {
  testing::SharedRoot place;
  if (auto why = testing::why_no_second_user(place.path())) GTEST_SKIP() << *why;
  const struct Case {
    mode_t old_mode;
    uid_t owner;
    mode_t new_mode;
  } cases[] = {
      {06777, kOtherUser, 0664}, {07777, ::geteuid(), 0664}, {0755, ::geteuid(), 0644},
      {0600, ::geteuid(), 0600}, {0640, kOtherUser, 0640},   {0444, ::geteuid(), 0444},
  };
  const auto folder = testing::make_folder(place / "docs", 0777, ::geteuid());
  for (const auto& w : kWriters) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(w.name) + ", mode " + std::to_string(c.old_mode));
      const auto target = testing::write_file(folder / "p.vcproj", "old");
      ASSERT_EQ(::chown(target.c_str(), c.owner, c.owner), 0);
      ASSERT_EQ(::chmod(target.c_str(), c.old_mode), 0);
      ASSERT_TRUE(w.call(target));
      EXPECT_EQ(stat_of(target).st_mode & 07777, c.new_mode);
      fs::remove(target);
    }
  }
}

// A FIFO at the name, held open by another user's reader that never reads: refused at once,
// before a byte is written, and left as it is.
TEST(SharedFolders, AFifoAtTheNameIsRefusedAtOnceEvenWithAReader) {
  testing::SharedRoot place;
  if (auto why = testing::why_no_second_user(place.path())) GTEST_SKIP() << *why;
  const auto folder = testing::make_folder(place / "docs", 0777, ::geteuid());
  const auto fifo = folder / "m.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  testing::HeldFifoReader reader(fifo);
  for (const auto& w : kWriters) {
    SCOPED_TRACE(w.name);
    EXPECT_EQ(error_of(w.call(fifo)), "not a regular file: " + fifo.string());
    EXPECT_TRUE(S_ISFIFO(stat_of(fifo).st_mode));
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"m.csv"});
  }
}

// A pid that named a process of ours which has ended since.
long ended_pid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

std::string scratch_of(long pid, const char* ending) {
  char name[64];
  std::snprintf(name, sizeof name, ".morvale-%010ld-0000002a%s", pid, ending);
  return name;
}

// What a save or an export killed halfway left beside its file is removed by the next one; a
// scratch file of a program still running, and one of another user, stay.
TEST(SharedFolders, TheNextWriteRemovesWhatAKilledOneLeft) {
  testing::SharedRoot place;
  if (auto why = testing::why_no_second_user(place.path())) GTEST_SKIP() << *why;
  const auto folder = testing::make_folder(place / "docs", 0777, ::geteuid());
  for (const auto& w : kWriters) {
    SCOPED_TRACE(w.name);
    const long dead = ended_pid();
    const auto left = testing::write_file(folder / scratch_of(dead, ".tmp"), "31 MB of a save");
    const auto running = testing::write_file(folder / scratch_of(::getpid(), ".tmp"), "busy");
    const auto theirs = testing::write_file(folder / scratch_of(dead, ".part.mp4"), "theirs");
    ASSERT_EQ(::chown(theirs.c_str(), kOtherUser, kOtherUser), 0);
    ASSERT_TRUE(w.call(folder / "p.vcproj"));
    EXPECT_FALSE(fs::exists(left));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(theirs));
    fs::remove(running);
    fs::remove(theirs);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"p.vcproj"});
  }
}

// A save or an export killed before its file is complete leaves the earlier file whole.
TEST(SharedFolders, AKillBeforeTheEndLeavesTheEarlierFileWhole) {
  testing::TempDir dir;
  const auto target = testing::write_file(dir / "m.csv", "the earlier manifest");
  const pid_t pid = ::fork();
  if (pid == 0) {
    auto writer = platform::FileWriter::create(target, 16);
    if (writer) (void)writer->write(std::string(4096, 'x'));
    ::kill(::getpid(), SIGKILL);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(testing::read_file(target), "the earlier manifest");
  ASSERT_EQ(names_in(dir.path()).size(), 2u) << "the killed export's scratch file";
  ASSERT_TRUE(platform::write_file_atomic(target, "new"));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"m.csv"});
}

}  // namespace
}  // namespace morvale
