/*
 * Exercises the platform file layer: partial and whole-file reads with type and size limits,
 * refusal of paths holding a NUL, crash-safe replacement through write_file_atomic, Replacement
 * and FileWriter, folder creation, and the mode given to new files. Each test makes its own
 * TempDir, calls the platform function, and compares the error text exactly as the system words
 * it, "(os error N)" included. It then lists the folder with names_in to prove that no scratch
 * file is left beside the target. The kWrites table runs the same link and swap rules against both
 * replacing writers, and tests that need a second user skip unless testing::can_act_as_other_users
 * holds.
 */
#include "platform/file_io.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>

#include "support/blocking.hpp"
#include "support/fixtures.hpp"
#include "support/other_user.hpp"
#include "support/readonly.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using testing::error_of;
using testing::names_in;
using testing::TempDir;

// Reading past the end is not an error, it just gives fewer bytes. On the ten-byte file, offset 8
// with length 4 gives "89", offset 10 gives "", and offset 1<<62, far beyond the end, still
// succeeds with "". A length of 0 gives "" at any offset.
TEST(FileIo, ReadsAPartOfAFile) {
  TempDir dir;
  const fs::path file = testing::write_file(dir / "ten", "0123456789");
  struct Case {
    std::uint64_t offset;
    std::size_t length;
    std::string bytes;
  } cases[] = {
      {0, 4, "0123"}, {6, 4, "6789"}, {8, 4, "89"}, {10, 4, ""}, {1ull << 62, 4, ""}, {3, 0, ""},
  };
  for (const auto& c : cases) {
    auto part = platform::read_file_part(file, c.offset, c.length);
    ASSERT_TRUE(part.ok()) << part.error();
    EXPECT_EQ(*part, c.bytes) << c.offset << "+" << c.length;
  }
  // A missing file is not answered with empty bytes: the open fails and its errno text comes back.
  EXPECT_EQ(error_of(platform::read_file_part(dir / "missing", 0, 4)),
            "No such file or directory (os error 2)");
  // std::string("\0x", 2) is needed because a plain literal would stop at the NUL; the two bytes
  // appended to the path must be refused with kNulInPathText.
  EXPECT_EQ(error_of(platform::read_file_part(file.string() + std::string("\0x", 2), 0, 4)),
            platform::kNulInPathText);
}

// read_file hands back raw bytes, so the two bytes below come back unchanged, while read_text_file
// also checks UTF-8 and fails on the same file. A folder fails at the read with EISDIR's text.
TEST(ReadFile, ReportsTheSystemsError) {
  TempDir dir;
  EXPECT_EQ(platform::read_file(dir / "missing").error(), "No such file or directory (os error 2)");
  EXPECT_EQ(platform::read_file(dir.path()).error(), "Is a directory (os error 21)");
  testing::write_file(dir / "bad", "\xFF\xFE");
  EXPECT_EQ(*platform::read_file(dir / "bad"), "\xFF\xFE");
  EXPECT_EQ(platform::read_text_file(dir / "bad").error(), "stream did not contain valid UTF-8");
}

// The type check comes before any read, so endless or blocking sources are refused. The size limit
// is inclusive: a ten-byte file passes with limit 10 and fails with limit 9.
TEST(ReadFile, ReadsRegularFilesOnlyAndUpToTheLimit) {
  TempDir dir;
  const auto fifo = testing::make_fifo(dir / "fifo");
  // Opening a FIFO for reading with no writer blocks, so the call runs inside
  // answer_without_hanging, which is given the fifo.
  auto from_fifo = testing::answer_without_hanging([&] { return platform::read_file(fifo); }, fifo);
  EXPECT_EQ(error_of(from_fifo), "not a regular file: " + fifo.string());
  // /dev/zero never ends; it is refused by its type, not by running into the limit.
  EXPECT_EQ(error_of(platform::read_file("/dev/zero")), "not a regular file: /dev/zero");
  EXPECT_EQ(error_of(platform::read_text_file("/dev/null")), "not a regular file: /dev/null");
  const auto ten = testing::write_file(dir / "ten", "0123456789");
  EXPECT_EQ(*platform::read_file(ten, 10), "0123456789");
  EXPECT_EQ(error_of(platform::read_file(ten, 9)), "larger than 9 bytes: " + ten.string());
  const auto big = testing::write_file(dir / "big", std::string(1024 * 1024 + 1, 'x'));
  // A limit of exactly 1024 * 1024 is worded in MiB; the file is one byte over it.
  EXPECT_EQ(error_of(platform::read_text_file(big, 1024 * 1024)),
            "larger than 1 MiB: " + big.string());
}

// Every entry point that takes a path refuses an embedded NUL with the same text. Cut at the NUL,
// the path would name kept itself, so the checks afterwards prove that kept still reads "old" and
// that nothing new appeared in the folder.
TEST(PathsWithANul, AreRefusedAndTheFileTheyWouldNameStaysUntouched) {
  TempDir dir;
  const auto kept = testing::write_file(dir / "kept", "old");
  // Six bytes are appended: the NUL and "/more".
  const std::string nul = kept.string() + std::string("\0/more", 6);
  const struct {
    const char* name;
    std::function<std::string()> call;
  } cases[] = {
      {"read_file", [&] { return error_of(platform::read_file(nul)); }},
      {"read_text_file", [&] { return error_of(platform::read_text_file(nul)); }},
      {"write_file", [&] { return error_of(platform::write_file(nul, "new")); }},
      {"write_file_atomic", [&] { return error_of(platform::write_file_atomic(nul, "new")); }},
      {"create_directories",
       [&] { return error_of(platform::create_directories((dir / "made").string() + nul)); }},
      {"FileWriter::create", [&] { return error_of(platform::FileWriter::create(nul, 16)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), "the path contains a NUL character");
  }
  EXPECT_FALSE(platform::exists(nul));
  EXPECT_EQ(testing::read_file(kept), "old");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"kept"});
}

// The second content is shorter than the first. A write in place without truncation would leave
// "second and longer", so reading exactly "second" shows that the file was replaced whole.
TEST(WriteFileAtomic, CreatesAndReplacesWithoutLeavingScratchFiles) {
  TempDir dir;
  const auto target = dir / "a.json";
  ASSERT_TRUE(platform::write_file_atomic(target, "first, and longer"));
  ASSERT_TRUE(platform::write_file_atomic(target, "second"));
  EXPECT_EQ(testing::read_file(target), "second");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.json"});
}

// Saving through a link replaces the file the link names. The link stays a link, and the file
// keeps its 0600 mode rather than getting a fresh default.
TEST(WriteFileAtomic, KeepsPermissionsAndFollowsALink) {
  TempDir dir;
  const auto real = dir / "real.json";
  testing::write_file(real, "old");
  ::chmod(real.c_str(), 0600);
  // The link target is relative, so it resolves against dir.
  fs::create_symlink("real.json", dir / "link.json");
  ASSERT_TRUE(platform::write_file_atomic(dir / "link.json", "new"));
  EXPECT_TRUE(fs::is_symlink(dir / "link.json"));
  EXPECT_EQ(testing::read_file(real), "new");
  struct stat st {};
  ::stat(real.c_str(), &st);
  // Masking with 07777 drops the file type bits and keeps only permission, setuid, setgid and
  // sticky bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// ImmutableDir makes the folder refuse new entries, so the scratch file cannot be made. The error
// must be that refusal's text, and the target stays untouched.
TEST(WriteFileAtomic, AFolderThatRefusesNewFilesLeavesTheOldFileIntact) {
  TempDir dir;
  const auto target = dir / "state.json";
  testing::write_file(target, "the good old content");
  {
    testing::ImmutableDir frozen(dir.path());
    EXPECT_EQ(platform::write_file_atomic(target, "new").error(), frozen.refusal());
  }
  EXPECT_EQ(testing::read_file(target), "the good old content");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"state.json"});
}

// With a 10-byte file size limit the 100-byte write fails with EFBIG part way. The old content
// survives, and the partly written scratch file is removed.
TEST(WriteFileAtomic, AWriteCutShortLeavesTheOldFileIntact) {
  TempDir dir;
  const auto target = dir / "state.json";
  testing::write_file(target, "the good old content");
  {
    // Like a disk that fills up halfway: the first 10 bytes go in, the rest fails.
    testing::FileSizeLimit limit(10);
    EXPECT_EQ(platform::write_file_atomic(target, std::string(100, 'x')).error(),
              "File too large (os error 27)");
  }
  EXPECT_EQ(testing::read_file(target), "the good old content");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"state.json"});
}

// Parent folders are not made: the open fails with ENOENT, and "no" does not appear.
TEST(WriteFileAtomic, DoesNotCreateTheFolder) {
  TempDir dir;
  EXPECT_EQ(platform::write_file_atomic(dir / "no/such/a.json", "x").error(),
            "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(dir / "no"));
}

// The new file is made, and renamed, in the folder the walk opened: a folder put at its path
// after that receives nothing, and the file lands in the opened one.
TEST(WriteFileAtomic, RenamesInTheOpenedFolderNotByPath) {
  // Replacement::begin opens docs before the swap below, so it holds the folder itself rather than
  // its path.
  TempDir dir;
  fs::create_directories(dir / "docs");
  auto replacement = platform::Replacement::begin(dir / "docs" / "p.vcproj");
  ASSERT_TRUE(replacement) << replacement.error();
  // After begin, docs is renamed away and a new empty docs is made at the same path.
  fs::rename(dir / "docs", dir / "opened");
  fs::create_directories(dir / "docs");
  // Bytes are written straight into the replacement's descriptor, then finish renames within the
  // folder that was opened.
  ASSERT_EQ(::write(replacement->fd(), "new", 3), 3);
  ASSERT_TRUE(replacement->finish());
  // The new docs stays empty and the file lands in opened, so the rename followed the open folder,
  // not the path.
  EXPECT_EQ(names_in(dir / "docs"), std::vector<std::string>{});
  EXPECT_EQ(testing::read_file(dir / "opened" / "p.vcproj"), "new");
}

// The two ways a file is written over: a crash-safe save and a buffered writer.
const struct Write {
  const char* name;
  std::function<Status(const fs::path&)> call;
} kWrites[] = {
    {"write_file_atomic", [](const fs::path& p) { return platform::write_file_atomic(p, "new"); }},
    {"FileWriter",
     [](const fs::path& p) -> Status {
       // FileWriter replaces a file in three steps: create with a 64-byte buffer, write, then
       // commit. An error from create is passed on through take_error.
       auto writer = platform::FileWriter::create(p, 64);
       if (!writer) return std::move(writer).take_error();
       // The if with an initializer returns a failed write before commit is tried.
       if (auto st = writer->write("new"); !st) return st;
       return writer->commit();
     }},
};

// Another user's link in a folder like /tmp must not make a save replace one of our files: a
// link is followed only where the kernel's protected_symlinks rule would allow it, whether or
// not the kernel enforces that rule, at every level of links.
TEST(ReplacingAFile, FollowsLinksOfOthersOnlyWhereTheSystemRuleAllows) {
  // Files and links must be made under other user ids, so without that ability the test skips.
  if (!testing::can_act_as_other_users()) GTEST_SKIP() << testing::kNeedsRoot;
  using testing::kOtherUser;
  const uid_t me = ::geteuid();
  enum class Where { the_file, a_second_link, a_folder_on_the_way };
  const struct Case {
    const char* name;
    mode_t mode;
    uid_t folder_owner;
    uid_t link_owner;
    Where where;
    bool followed;
  } cases[] = {
      {"another user's link in a shared sticky folder", 01777, me, kOtherUser, Where::the_file,
       false},
      {"my own link there", 01777, me, me, Where::the_file, true},
      {"a link of the folder's owner", 01777, kOtherUser, kOtherUser, Where::the_file, true},
      // Not sticky: the kernel would follow it, but another user made the name all the same.
      {"a folder of mine writable by all but not sticky", 0777, me, kOtherUser, Where::the_file,
       false},
      {"a sticky folder its group can write", 01775, me, kOtherUser, Where::the_file, false},
      {"a folder of mine only I can write", 0755, me, kOtherUser, Where::the_file, true},
      {"another user's folder and their own link", 0755, kOtherUser, kOtherUser, Where::the_file,
       true},
      {"another user's folder and a third user's link", 0755, kOtherUser, kOtherUser - 1,
       Where::the_file, false},
      {"my link to another user's link", 01777, me, kOtherUser, Where::a_second_link, false},
      {"another user's link to a folder", 01777, me, kOtherUser, Where::a_folder_on_the_way, false},
  };
  // Each writer is tried against each row in a fresh home, so one row's files cannot affect the
  // next.
  for (const auto& w : kWrites) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(w.name) + ", " + c.name);
      TempDir home;
      const auto mine = testing::write_file(home / "important.txt", "my notes");
      const auto shared = testing::make_folder(home / "shared", c.mode, c.folder_owner);
      fs::path written = shared / "project.json";
      fs::path refused = written;
      // In the first layout, project.json in shared is a link, owned by link_owner, straight to my
      // file.
      if (c.where == Where::the_file) {
        testing::make_link(written, mine, c.link_owner);
      } else if (c.where == Where::a_second_link) {
        const auto other = testing::make_folder(home / "other", 01777, me);
        refused = testing::make_link(other / "next.json", mine, c.link_owner);
        testing::make_link(written, "../other/next.json", me);
      } else {
        refused = testing::make_link(shared / "dir", home.path(), c.link_owner);
        written = refused / "important.txt";
      }
      // Whatever the outcome, my file must hold either "new" (followed) or its old notes
      // (refused).
      Status st = w.call(written);
      if (c.followed) {
        EXPECT_TRUE(st) << error_of(st);
        EXPECT_EQ(testing::read_file(mine), "new");
      } else {
        EXPECT_EQ(error_of(st),
                  "not following another user's link in a shared folder: " + refused.string());
        EXPECT_EQ(testing::read_file(mine), "my notes");
      }
      // home must hold only what the layout made. "other" is inserted at index 1 so that the
      // expected list reads important.txt, other, shared.
      std::vector<std::string> left = {"important.txt", "shared"};
      if (c.where == Where::a_second_link) left.insert(left.begin() + 1, "other");
      EXPECT_EQ(names_in(home.path()), left) << "no scratch file stays beside the target";
    }
  }
}

// How long the swap test below races (MORVALE_SWAP_SECONDS, 3 by default).
std::chrono::milliseconds swap_time() {
  // Unset gives 3000 ms; "5" gives 5000 ms. Text that atoi cannot read gives 0, and then the loop
  // makes no call.
  const char* set = std::getenv("MORVALE_SWAP_SECONDS");
  return std::chrono::milliseconds(set ? std::atoi(set) * 1000 : 3000);
}

// Another user exchanges their folder in a shared sticky folder with a link to one of our
// folders, over and over, while we write into their folder: each write lands in the folder its
// checks saw, so nothing of ours is replaced and no scratch file is left with us. (A kernel that
// enforces protected_symlinks would hide the fault from this test; the rule is ours all the same.)
TEST(ReplacingAFile, AFolderSwappedAfterTheCheckReceivesNothing) {
  // Needs root to act as another user; the SharedRoot home may still lack a usable second user,
  // which skips with the reason given.
  if (!testing::can_act_as_other_users()) GTEST_SKIP() << testing::kNeedsRoot;
  using testing::kOtherUser;
  for (const auto& w : kWrites) {
    SCOPED_TRACE(w.name);
    testing::SharedRoot home;
    if (auto why = testing::why_no_second_user(home.path())) GTEST_SKIP() << *why;
    // Layout: my file under mine, a sticky shared folder of mine, a world-writable folder theirs
    // owned by the other user, and their link swap to mine. SwapLoop exchanges theirs and the link
    // while it lives.
    fs::create_directories(home / "mine");
    const auto mine = testing::write_file(home / "mine" / "project.json", "my project");
    const auto shared = testing::make_folder(home / "shared", 01777, ::geteuid());
    const auto theirs = testing::make_folder(shared / "theirs", 0777, kOtherUser);
    const auto link = testing::make_link(shared / "swap", home / "mine", kOtherUser);
    const std::string refusal =
        "not following another user's link in a shared folder: " + theirs.string();
    // Outcomes are tallied by error text, with "written" for a success, so any third kind of
    // result shows up in the comparison below.
    std::map<std::string, int> outcomes;
    {
      testing::SwapLoop swapping(theirs, link);
      const auto end = std::chrono::steady_clock::now() + swap_time();
      // Writes are repeated until swap_time runs out, to hit the moments when theirs is the link.
      while (std::chrono::steady_clock::now() < end) {
        Status st = w.call(theirs / "project.json");
        ++outcomes[st ? "written" : st.error()];
      }
    }
    // My file must never be replaced, and no scratch file may appear in mine.
    EXPECT_TRUE(testing::read_file(mine) == "my project") << "replaced through the swapped link";
    EXPECT_EQ(names_in(home / "mine"), std::vector<std::string>{"project.json"});
    // Each write went into their folder or was refused at the link, and both happened.
    std::vector<std::string> seen;
    // std::map keeps keys sorted, and the refusal text starts with 'n' before "written", so the
    // only passing result is both outcomes and nothing else.
    for (const auto& [outcome, times] : outcomes) seen.push_back(outcome);
    EXPECT_EQ(seen, (std::vector<std::string>{refusal, "written"}));
  }
}

// Every writer gives a new file the usual permissions: 0666 less the umask.
TEST(NewFiles, GetTheSameModeFromEveryWriter) {
  TempDir dir;
  // With umask 002, 0666 & ~002 gives the 0664 expected below; the old mask is restored at the
  // end.
  const mode_t before = ::umask(002);
  const struct Writer {
    const char* name;
    std::function<Status(const fs::path&)> call;
  } writers[] = {
      {"write_file", [](const fs::path& p) { return platform::write_file(p, "x"); }},
      {"write_file_atomic", [](const fs::path& p) { return platform::write_file_atomic(p, "x"); }},
      {"FileWriter",
       [](const fs::path& p) -> Status {
         auto writer = platform::FileWriter::create(p, 8);
         if (!writer) return std::move(writer).take_error();
         return writer->commit();
       }},
      {"a render's scratch file",
       [](const fs::path& p) -> Status {
         // The scratch-file writer goes through a checked open folder shared by pointer, then
         // moves the file to its final name in that folder.
         auto folder = platform::open_checked_folder(p.parent_path(), false);
         if (!folder) return std::move(folder).take_error();
         auto scratch = platform::ScratchFile::create(
             std::make_shared<const platform::OpenFolder>(std::move(folder).value()), ".part.mp4");
         if (!scratch) return std::move(scratch).take_error();
         return scratch->move_to(p.filename().string());
       }},
  };
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    // Each writer makes a file named after its row, for example dir/"write_file", so no file
    // already exists.
    const fs::path file = dir / w.name;
    ASSERT_TRUE(w.call(file));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
  }
  ::umask(before);
}

// Creating folders that already exist succeeds again. A regular file on the way fails with
// ENOTDIR.
TEST(CreateDirectories, MakesParentsAndAcceptsAnExistingFolder) {
  TempDir dir;
  ASSERT_TRUE(platform::create_directories(dir / "a/b/c"));
  ASSERT_TRUE(platform::create_directories(dir / "a/b/c"));
  EXPECT_TRUE(fs::is_directory(dir / "a/b/c"));
  testing::write_file(dir / "file", "");
  EXPECT_EQ(platform::create_directories(dir / "file/sub").error(),
            "Not a directory (os error 20)");
}

// The bytes go to a new file beside the target, which takes its place only on commit.
TEST(FileWriter, HoldsBytesUntilTheBufferFillsOrIsFlushedAndReplacesOnCommit) {
  // Buffer of 16 bytes. The scratch file is found as the one name in the folder besides out.csv.
  TempDir dir;
  const auto path = dir / "out.csv";
  testing::write_file(path, "the old manifest");
  auto writer = platform::FileWriter::create(path, 16);
  ASSERT_TRUE(writer);
  const auto scratch = [&] {
    for (const auto& name : names_in(dir.path()))
      if (name != "out.csv") return dir / name;
    return fs::path();
  }();
  ASSERT_FALSE(scratch.empty());
  // Ten bytes fit in the buffer, so nothing reaches the disk yet.
  ASSERT_TRUE(writer->write("0123456789"));
  EXPECT_EQ(fs::file_size(scratch), 0u);
  // 10 + 10 = 20 exceeds 16: the buffered ten are written out and the new ten are held.
  ASSERT_TRUE(writer->write("abcdefghij"));  // does not fit: the first ten go out
  EXPECT_EQ(testing::read_file(scratch), "0123456789");
  // Forty bytes exceed the buffer: the ten held are written, then the forty directly.
  ASSERT_TRUE(writer->write(std::string(40, 'z')));  // larger than the buffer: straight through
  EXPECT_EQ(testing::read_file(scratch), "0123456789abcdefghij" + std::string(40, 'z'));
  ASSERT_TRUE(writer->write("tail"));
  // flush writes the held "tail": 10 + 10 + 40 + 4 = 64 bytes, while the target still holds its
  // old content until commit.
  ASSERT_TRUE(writer->flush());
  EXPECT_EQ(fs::file_size(scratch), 64u);
  EXPECT_EQ(testing::read_file(path), "the old manifest");
  // commit puts the scratch file in the target's place: 64 bytes, and no scratch name left.
  ASSERT_TRUE(writer->commit());
  EXPECT_EQ(fs::file_size(path), 64u);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.csv"});
}

// A writer dropped before its commit (a failed export) leaves the earlier file whole.
TEST(FileWriter, DroppedBeforeItsCommitLeavesTheOldFileWhole) {
  // With a 4-byte buffer the 13 bytes go straight into the scratch file. Dropping the writer still
  // removes that file and leaves the old content.
  TempDir dir;
  const auto path = dir / "out.csv";
  testing::write_file(path, "an older and much longer content");
  {
    auto writer = platform::FileWriter::create(path, 4);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write("some new rows"));
  }
  EXPECT_EQ(testing::read_file(path), "an older and much longer content");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.csv"});
}

// File size limit 6, buffer 8: "1234" is held in the buffer and succeeds. The next nine bytes make
// 13, over the limit, so the error comes from the write that sends bytes out.
TEST(FileWriter, ReportsAFullDiskWhenTheBytesGoOut) {
  TempDir dir;
  const auto path = dir / "out.csv";
  testing::write_file(path, "old");
  {
    testing::FileSizeLimit limit(6);
    auto writer = platform::FileWriter::create(path, 8);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(writer->write("1234"));
    EXPECT_EQ(writer->write("567890123").error(), "File too large (os error 27)");
  }
  // The failed writer leaves the target whole. Creating in a missing folder fails at once with
  // ENOENT.
  EXPECT_EQ(testing::read_file(path), "old");
  EXPECT_EQ(platform::FileWriter::create("/no/such/dir/x", 8).error(),
            "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace morvale
