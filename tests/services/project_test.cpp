/*
 * Tests the project file commands: loading and saving project JSON, exporting combination records
 * as a CSV manifest, and opening a folder with xdg-open. Loading accepts only a JSON object from a
 * regular file of at most `kProjectFileLimit` bytes, and every failure comes back as a fixed
 * prefix plus a cause. Saving and exporting both write a new file beside the target and put it in
 * place, so a failed write leaves the earlier file whole and no extra name in the folder, and
 * neither writes through another user's file or link in a shared folder. `open_in_finder` checks
 * its path, starts xdg-open without waiting for it, and still reaps it. Each command refuses a
 * path that holds a NUL before touching the disk.
 */
#include "commands/project.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "support/blocking.hpp"
#include "support/env.hpp"
#include "support/fixtures.hpp"
#include "support/other_user.hpp"
#include "support/readonly.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using testing::error_of;
using testing::names_in;
using testing::TempDir;

// ---- load_project ----

TEST(LoadProject, AnswersEveryFailureWithItsText) {
  // `what` names the row for the failure message; `expected` is the full error text.
  struct Case {
    const char* what;
    std::string content;
    std::string expected;
  } cases[] = {
      {"an array", "[]", "Project file is not a JSON object"},
      {"a string", "\"project\"", "Project file is not a JSON object"},
      {"null", "null", "Project file is not a JSON object"},
      {"an empty file", "",
       "Failed to parse project file: EOF while parsing a value at line 1 column 0"},
      {"a byte-order mark", "\xEF\xBB\xBF{}",
       "Failed to parse project file: expected value at line 1 column 1"},
      {"text after the object", "{} {}",
       "Failed to parse project file: trailing characters at line 1 column 4"},
      {"bytes that are not UTF-8", "{\"name\": \"\xFF\"}",
       "Failed to read project file: stream did not contain valid UTF-8"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    // Every row rewrites the same file, so each load sees only that row's content.
    const auto path = testing::write_file(dir / "p.vcproj", c.content);
    auto r = load_project(path.string());
    ASSERT_FALSE(r) << c.what;
    EXPECT_EQ(r.error(), c.expected) << c.what;
  }
  // ENOENT is os error 2.
  EXPECT_EQ(load_project((dir / "missing.vcproj").string()).error(),
            "Failed to read project file: No such file or directory (os error 2)");
  // A directory fails with EISDIR (os error 21) at read time, not as a parse error.
  EXPECT_EQ(load_project(dir.path().string()).error(),
            "Failed to read project file: Is a directory (os error 21)");
}

// A sparse file: as large as asked, made in no time and taking no disk.
fs::path file_of_size(const fs::path& path, std::uintmax_t size) {
  testing::write_file(path, "");
  // Extending with `resize_file` adds zero bytes without writing them, so even the 64 MiB files
  // cost no time.
  fs::resize_file(path, size);
  return path;
}

TEST(LoadProject, ReadsOnlyRegularFilesOfAtMost64MiB) {
  TempDir dir;
  const auto fifo = testing::make_fifo(dir / "fifo.vcproj");
  // Exactly at the limit is still read; one byte over is refused by size before any read.
  const auto at_limit = file_of_size(dir / "at-limit.vcproj", kProjectFileLimit);
  const auto over = file_of_size(dir / "over.vcproj", kProjectFileLimit + 1);
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {fifo.string(), "Failed to read project file: not a regular file: " + fifo.string()},
      {"/dev/null", "Failed to read project file: not a regular file: /dev/null"},
      {over.string(), "Failed to read project file: larger than 64 MiB: " + over.string()},
      // Read in full: its NUL bytes are then no JSON.
      {at_limit.string(), "Failed to parse project file: expected value at line 1 column 1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Opening a FIFO for reading blocks until a writer appears, so the call runs under a guard
    // that is given the FIFO and reports a hang instead of stalling the test.
    auto loaded = testing::answer_without_hanging([&] { return load_project(c.path); }, fifo);
    EXPECT_EQ(error_of(loaded), c.error);
  }
}

TEST(LoadProject, AnswersTheObjectWithMembersSortedByKey) {
  TempDir dir;
  const auto path = testing::write_file(
      dir / "p.vcproj",
      "\n  {\"sections\": [{\"z\": 1, \"a\": 2.5}], \"name\": \"Spring\", \"settings\": {}}  \n");
  auto r = load_project(path.string());
  ASSERT_TRUE(r) << r.error();
  std::vector<std::string> keys;
  for (const auto& [k, v] : r->as_object()) keys.push_back(k);
  // Keys come back in sorted order, not in file order.
  EXPECT_EQ(keys, (std::vector<std::string>{"name", "sections", "settings"}));
  EXPECT_EQ(json::to_compact(*r),
            R"({"name":"Spring","sections":[{"a":2.5,"z":1}],"settings":{}})");
}

// ---- save_project ----

json::Value parsed(std::string_view text) {
  auto v = json::parse(text);
  // Throws on bad JSON, so a typo in a test literal shows up as an exception and not as a wrong
  // comparison.
  if (!v) throw std::runtime_error(v.error());
  return *v;
}

TEST(SaveProject, WritesThePrettyFormWithSortedMembersAtEveryDepth) {
  TempDir dir;
  const auto path = dir / "p.vcproj";
  // Written in the order b, then a, with d before c inside a, so the expected text can only match
  // if every level is sorted.
  ASSERT_TRUE(save_project(path.string(), parsed(R"({"b": 1, "a": {"d": [], "c": {}}})")));
  EXPECT_EQ(testing::read_file(path),
            "{\n"
            "  \"a\": {\n"
            "    \"c\": {},\n"
            "    \"d\": []\n"
            "  },\n"
            "  \"b\": 1\n"
            "}");
}

TEST(SaveProject, SortsKeysByteByByteAndKeepsNumberKinds) {
  TempDir dir;
  const auto path = dir / "p.vcproj";
  const auto project = parsed(
      "{\"z\": [{\"\xC3\xA9\": 1, \"a\": 2, \"_\": 3, \"Z\": 4}], \"n\": [1, -5, 1.0, 0.1, "
      "18446744073709551615, 1e300]}");
  ASSERT_TRUE(save_project(path.string(), project));
  // 1.0 stays a float rather than becoming 1, and 1e300 is written as `1e+300`.
  EXPECT_EQ(testing::read_file(path),
            "{\n"
            "  \"n\": [\n"
            "    1,\n"
            "    -5,\n"
            "    1.0,\n"
            "    0.1,\n"
            "    18446744073709551615,\n"
            "    1e+300\n"
            "  ],\n"
            "  \"z\": [\n"
            "    {\n"
            "      \"Z\": 4,\n"
            "      \"_\": 3,\n"
            "      \"a\": 2,\n"
            "      \"\xC3\xA9\": 1\n"
            "    }\n"
            "  ]\n"
            "}");
  auto back = load_project(path.string());
  ASSERT_TRUE(back) << back.error();
  // The saved text loads back as a value equal to the original.
  EXPECT_EQ(*back, project);
}

TEST(SaveProject, RefusesAnythingButAnObjectAndWritesNothing) {
  TempDir dir;
  const auto path = testing::write_file(dir / "p.vcproj", "{\"name\": \"kept\"}");
  for (const json::Value& v :
       {json::Value(nullptr), json::Value("a string"), json::Value(json::Array{})}) {
    EXPECT_EQ(save_project(path.string(), v).error(), "Project must be a JSON object");
    EXPECT_EQ(save_project((dir / "new.vcproj").string(), v).error(),
              "Project must be a JSON object");
  }
  EXPECT_EQ(testing::read_file(path), "{\"name\": \"kept\"}");
  // No file is made for a refused value.
  EXPECT_FALSE(fs::exists(dir / "new.vcproj"));
}

TEST(SaveProject, DoesNotCreateTheFolder) {
  TempDir dir;
  EXPECT_EQ(save_project((dir / "no/such/p.vcproj").string(), json::Object{}).error(),
            "Failed to write project file: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST(SaveProject, AFailedSaveLeavesTheEarlierFileIntact) {
  TempDir dir;
  const auto path = dir / "p.vcproj";
  const json::Value earlier = json::Object{{"name", "Earlier"}};
  ASSERT_TRUE(save_project(path.string(), earlier));
  const std::string before = testing::read_file(path);
  // About 100000 bytes, far more than the 4096-byte limit used below.
  json::Object big{{"name", "Later"}, {"notes", std::string(100000, 'x')}};
  {
    testing::ImmutableDir frozen(dir.path());  // a folder nobody, root included, can write into
    EXPECT_EQ(save_project(path.string(), big).error(),
              std::string("Failed to write project file: ") + frozen.refusal());
  }
  EXPECT_EQ(testing::read_file(path), before);
  {
    testing::FileSizeLimit limit(4096);  // the disk fills up in the middle of the write
    // The partial write fails with EFBIG; the earlier file still has to read back unchanged.
    EXPECT_EQ(save_project(path.string(), big).error(),
              "Failed to write project file: File too large (os error 27)");
  }
  EXPECT_EQ(testing::read_file(path), before);
  // The temporary file from the failed attempts has been removed.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"p.vcproj"});
}

TEST(SaveProject, ReplacesAnExistingFileAndKeepsItsPermissions) {
  TempDir dir;
  // The earlier file, 5002 bytes, is longer than the new content, so a leftover tail would show up
  // in the read below.
  const auto path = testing::write_file(dir / "p.vcproj", std::string(5000, ' ') + "{}");
  ::chmod(path.c_str(), 0640);
  ASSERT_TRUE(save_project(path.string(), json::Object{{"name", "x"}}));
  EXPECT_EQ(testing::read_file(path), "{\n  \"name\": \"x\"\n}");
  struct stat st {};
  ::stat(path.c_str(), &st);
  // The replacement file takes the old file's 0640 mode instead of a default mode.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(SaveAndExport, DoNotFollowAnotherUsersLinkInASharedFolder) {
  // Needs root, to create links owned by another user.
  if (!testing::can_act_as_other_users()) GTEST_SKIP() << testing::kNeedsRoot;
  TempDir home;
  const auto mine = testing::write_file(home / "important.txt", "my notes");
  // A sticky folder writable by all (01777) but owned by this user, like /tmp.
  const auto shared = testing::make_folder(home / "tmp", 01777, ::geteuid());
  // The other user's link points at this user's file, so following it would overwrite the notes.
  const auto project = testing::make_link(shared / "project.json", mine, testing::kOtherUser);
  const auto csv = testing::make_link(shared / "manifest.csv", mine, testing::kOtherUser);
  const std::string cause = "not following another user's link in a shared folder: ";
  EXPECT_EQ(error_of(save_project(project.string(), json::Object{{"name", "x"}})),
            "Failed to write project file: " + cause + project.string());
  // A record with no sections and no duration or time, enough to reach the file-opening step.
  const CombinationRecord row{"ad.mp4", "/out/ad.mp4", {}, std::nullopt, std::nullopt};
  EXPECT_EQ(error_of(export_csv({row}, csv.string())),
            "Failed to create CSV file: " + cause + csv.string());
  // Both refusals leave the target of the links unchanged.
  EXPECT_EQ(testing::read_file(mine), "my notes");
  // Both links are still there; nothing was put in their place.
  EXPECT_EQ(names_in(shared), (std::vector<std::string>{"manifest.csv", "project.json"}));
}

// ---- export_csv ----

SectionClipPair pick(std::string section, std::string clip,
                     std::optional<std::string> variant = std::nullopt,
                     std::optional<std::string> section_variant = std::nullopt) {
  // The clip's path is always `/clips/` plus its name, which the expected CSV text relies on.
  return {std::move(section), clip, "/clips/" + clip, std::move(variant),
          std::move(section_variant)};
}

CombinationRecord record(std::string name, std::vector<SectionClipPair> sections,
                         std::optional<double> duration = std::nullopt,
                         std::optional<std::string> at = std::nullopt) {
  // The output path is always `/out/` plus the name.
  return {name, "/out/" + name, std::move(sections), duration, std::move(at)};
}

std::string export_to_text(const std::vector<CombinationRecord>& records) {
  TempDir dir;
  const auto path = dir / "m.csv";
  auto st = export_csv(records, path.string());
  // A failure comes back as text, so comparing it to the expected CSV shows the error message.
  if (!st) return "error: " + st.error();
  return testing::read_file(path);
}

// The temporary file of a save has a short name of its own, so every name the folder can hold
// can be saved, and replaced, and exported to.
TEST(SaveProject, NamesAsLongAsTheFolderHolds) {
  // 82 × 3 + 1 + 7 = 254 bytes; the other two names are 248 + 7 and 251 + 4 = 255 bytes, at the
  // usual 255-byte limit for a single name.
  std::string cjk;  // 82 characters of three bytes, "a", ".vcproj": 254 bytes
  for (int i = 0; i < 82; ++i) cjk += "\xE6\xBC\xA2";
  const std::string names[] = {std::string(248, 'p') + ".vcproj", "a" + cjk + ".vcproj",
                               std::string(251, 'm') + ".csv"};
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    TempDir dir;
    const auto path = dir / name;
    // The second round replaces the file from the first, which needs the temporary name to fit as
    // well.
    for (int round = 0; round < 2; ++round) {  // once new, once over the first
      if (name.ends_with(".csv")) {
        auto st = export_csv({record("f.mp4", {pick("Hook", "a.mp4")})}, path.string());
        ASSERT_TRUE(st) << error_of(st);
      } else {
        auto st = save_project(path.string(), json::Object{{"round", round}});
        ASSERT_TRUE(st) << error_of(st);
      }
    }
    // Only the target name is left after both rounds: no temporary file remains.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{name});
  }
}

size_t fields_of(const std::string& line) {
  // Counting commas gives the field count only for lines without quoted fields, which is true of
  // the table below.
  return std::count(line.begin(), line.end(), ',') + 1;
}

// Three records, the longest with 3 sections: 2 name columns + 3 × 4 section columns + 3 trailing
// columns = 17 fields.
TEST(ExportCsv, WritesOneColumnBlockPerSectionOfTheLongestRecord) {
  const std::string text = export_to_text({
      record("1.mp4",
             {pick("Hook", "h1.mp4", "Big"), pick("Body", "b1.mp4"),
              pick("CTA", "c1.mp4", std::nullopt, "Offer")},
             7.0, "2026-01-02T03:04:05.678Z"),
      record("2.mp4", {pick("Hook", "h2.mp4"), pick("Body", "b2.mp4")}, 12.345678),
      record("3.mp4", {pick("Hook", "h1.mp4"), pick("Body", "b1.mp4"), pick("CTA", "c2.mp4")}),
  });
  // Record 2 has two sections, so its CTA block is four empty cells; 12.345678 becomes 12.35;
  // record 3 has no duration or time, so those cells are empty.
  EXPECT_EQ(
      text,
      "filename,filepath,Hook_clip,Hook_path,Hook_variant,Hook_section_variant,"
      "Body_clip,Body_path,Body_variant,Body_section_variant,"
      "CTA_clip,CTA_path,CTA_variant,CTA_section_variant,total_duration_sec,generated_at,notes\n"
      "1.mp4,/out/1.mp4,h1.mp4,/clips/h1.mp4,Big,,b1.mp4,/clips/b1.mp4,,,c1.mp4,/clips/"
      "c1.mp4,,Offer,"
      "7.00,2026-01-02T03:04:05.678Z,\n"
      "2.mp4,/out/2.mp4,h2.mp4,/clips/h2.mp4,,,b2.mp4,/clips/b2.mp4,,,,,,,12.35,,\n"
      "3.mp4,/out/3.mp4,h1.mp4,/clips/h1.mp4,,,b1.mp4,/clips/b1.mp4,,,c2.mp4,/clips/c2.mp4,,,,,\n");
  std::istringstream lines(text);
  // Every line, the header included, has 17 fields.
  for (std::string line; std::getline(lines, line);) EXPECT_EQ(fields_of(line), 17u) << line;
}

TEST(ExportCsv, NamesSectionsFromTheFirstRecordOnly) {
  const std::string text = export_to_text({
      record("1.mp4", {pick("Hook", "a"), pick("Body", "b")}),
      record("2.mp4", {pick("Intro", "a"), pick("Main", "b"), pick("End", "c")}),
  });
  // Names come from the first record only, which has two sections; the third block, taken from the
  // longest record, is named `section_3` and not `End`.
  EXPECT_EQ(text.substr(0, text.find('\n')),
            "filename,filepath,Hook_clip,Hook_path,Hook_variant,Hook_section_variant,"
            "Body_clip,Body_path,Body_variant,Body_section_variant,"
            "section_3_clip,section_3_path,section_3_variant,section_3_section_variant,"
            "total_duration_sec,generated_at,notes");
}

TEST(ExportCsv, QuotesOnlyFieldsThatNeedIt) {
  const std::string text = export_to_text({
      record("a,b.mp4", {{"A,B", "say \"hi\".mp4", "/c/line\nbreak.mp4", "cr\rhere", "plain"}},
             1.5),
  });
  // Fields holding a comma, quote, CR or LF are quoted, quotes inside are doubled, and the line
  // breaks stay literal; `plain` is written bare.
  EXPECT_EQ(text,
            "filename,filepath,\"A,B_clip\",\"A,B_path\",\"A,B_variant\",\"A,B_section_variant\","
            "total_duration_sec,generated_at,notes\n"
            "\"a,b.mp4\",\"/out/a,b.mp4\",\"say "
            "\"\"hi\"\".mp4\",\"/c/line\nbreak.mp4\",\"cr\rhere\",plain,1.50,,\n");
}

TEST(ExportCsv, WritesDurationsWithTwoDecimals) {
  struct Case {
    std::optional<double> seconds;
    std::string cell;
  } cases[] = {
      {7.0, "7.00"},          {12.345678, "12.35"},
      {12.5, "12.50"},        {0.125, "0.12"},  // an exact tie goes to even
      {0.375, "0.38"},        {2.675, "2.67"},  // 2.675 is stored a little below itself
      {1e9, "1000000000.00"}, {std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    const std::string text = export_to_text({record("f.mp4", {}, c.seconds)});
    // With no sections, the header is only the five fixed columns, and a missing duration is an
    // empty cell.
    EXPECT_EQ(text, "filename,filepath,total_duration_sec,generated_at,notes\nf.mp4,/out/f.mp4," +
                        c.cell + ",,\n");
  }
}

TEST(ExportCsv, RefusesAnEmptyListAndCreatesNoFile) {
  TempDir dir;
  EXPECT_EQ(export_csv({}, (dir / "m.csv").string()).error(), "No records to export");
  // An empty list fails before the file is opened.
  EXPECT_FALSE(fs::exists(dir / "m.csv"));
}

TEST(ExportCsv, TruncatesAnExistingFile) {
  TempDir dir;
  const auto path = testing::write_file(dir / "m.csv", std::string(20000, 'o'));
  ASSERT_TRUE(export_csv({record("f.mp4", {})}, path.string()));
  // The 20000 old bytes are gone; only the new manifest is left.
  EXPECT_EQ(testing::read_file(path),
            "filename,filepath,total_duration_sec,generated_at,notes\nf.mp4,/out/f.mp4,,,\n");
}

// Another user leaves a file at the manifest's name to read what we write into it: it is never
// written into but replaced by a file of our own, and in a sticky folder others can write (like
// /tmp), where the system keeps us from renaming over it, refused.
TEST(ExportCsv, ReplacesAnotherUsersFileOnlyWhereTheSystemRuleAllows) {
  if (!testing::can_act_as_other_users()) GTEST_SKIP() << testing::kNeedsRoot;
  using testing::kOtherUser;
  // Owner of the files that count as this user's own in the cases below.
  const uid_t me = ::geteuid();
  const struct Case {
    const char* name;
    mode_t mode;
    uid_t folder_owner;
    uid_t file_owner;
    bool written;
  } cases[] = {
      {"another user's file in a shared sticky folder", 01777, me, kOtherUser, false},
      {"my own file there", 01777, me, me, true},
      {"a file of the folder's owner", 01777, kOtherUser, kOtherUser, true},
      {"a folder writable by all but not sticky", 0777, me, kOtherUser, true},
      {"a sticky folder its group can write", 01775, me, kOtherUser, false},
  };
  const std::string csv =
      "filename,filepath,total_duration_sec,generated_at,notes\nf.mp4,/out/f.mp4,,,\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir home;
    const auto shared = testing::make_folder(home / "shared", c.mode, c.folder_owner);
    const auto left = testing::write_file(shared / "manifest.csv", "left by its owner");
    // A gid of -1 leaves the group unchanged and sets only the owner.
    ASSERT_EQ(::chown(left.c_str(), c.file_owner, static_cast<gid_t>(-1)), 0);
    ::chmod(left.c_str(), 0666);
    Status st = export_csv({record("f.mp4", {})}, left.string());
    if (c.written) {
      EXPECT_TRUE(st) << error_of(st);
      EXPECT_EQ(testing::read_file(left), csv);
      struct stat after {};
      ::stat(left.c_str(), &after);
      // Ownership by this user shows the file was replaced by a new one rather than written into.
      EXPECT_EQ(after.st_uid, me) << "written into their file";
    } else {
      EXPECT_EQ(error_of(st),
                "Failed to create CSV file: not writing into another user's file in a shared "
                "folder: " +
                    left.string());
      EXPECT_EQ(testing::read_file(left), "left by its owner");
    }
    // Neither outcome leaves a temporary file beside the manifest.
    EXPECT_EQ(names_in(shared), std::vector<std::string>{"manifest.csv"});
  }
}

TEST(ExportCsv, AnswersEachStepsFailureWithItsText) {
  TempDir dir;
  const std::vector<CombinationRecord> small = {record("f.mp4", {pick("Hook", "a")})};
  // A missing folder is reported as ENOENT.
  EXPECT_EQ(export_csv(small, (dir / "no/m.csv").string()).error(),
            "Failed to create CSV file: No such file or directory (os error 2)");
  EXPECT_EQ(export_csv(small, dir.path().string()).error(),
            "Failed to create CSV file: Is a directory (os error 21)");
  // A FIFO that nobody reads is refused at once instead of holding the window until a reader comes.
  ASSERT_EQ(::mkfifo((dir / "fifo.csv").c_str(), 0600), 0);
  // Without this check, opening a FIFO for writing would block until a reader came.
  EXPECT_EQ(export_csv(small, (dir / "fifo.csv").string()).error(),
            "Failed to create CSV file: not a regular file: " + (dir / "fifo.csv").string());

  // A device is no manifest: refused before a byte goes out.
  EXPECT_EQ(export_csv(small, "/dev/full").error(),
            "Failed to create CSV file: not a regular file: /dev/full");

  // A disk that takes no more bytes: where the 8 KiB buffer first spills decides which step
  // fails: a header larger than the buffer, rows that outgrow it, or the final flush.
  const auto path = (dir / "m.csv").string();
  // A 1-byte limit fails the first write that reaches the disk; the small export fits in the
  // buffer, so that first write is the final flush.
  testing::FileSizeLimit full(1);
  EXPECT_EQ(export_csv(small, path).error(), "Failed to flush CSV: File too large (os error 27)");
  // A 9000-byte section name gives a header larger than 8 KiB, so the buffer spills while the
  // header is written.
  const std::vector<CombinationRecord> long_header = {
      record("f.mp4", {pick(std::string(9000, 'H'), "a")})};
  EXPECT_EQ(export_csv(long_header, path).error(),
            "Failed to write CSV headers: File too large (os error 27)");
  std::vector<CombinationRecord> many;
  for (int i = 0; i < 20; ++i)
    many.push_back(record(std::string(1000, 'a' + i % 26), {pick("Hook", "a")}));
  EXPECT_EQ(export_csv(many, path).error(),
            "Failed to write CSV row: File too large (os error 27)");
  // None of the failed exports leaves `m.csv` or a temporary file; the FIFO is all that remains.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"fifo.csv"});
}

// An export that fails halfway (a full disk) leaves the earlier manifest whole, and nothing
// of the new one.
TEST(ExportCsv, AFailedRowLeavesTheEarlierManifestWhole) {
  TempDir dir;
  const auto path = testing::write_file(dir / "m.csv", "the earlier manifest\n");
  std::vector<CombinationRecord> rows;
  for (int i = 0; i < 20; ++i)
    rows.push_back(record(std::to_string(i) + std::string(1000, 'r') + ".mp4", {}));
  {
    // A limit of 8292 bytes is above 8 KiB, so the first spill of the buffer fits and a later one,
    // during the rows, fails.
    testing::FileSizeLimit limit(8192 + 100);
    EXPECT_EQ(export_csv(rows, path.string()).error(),
              "Failed to write CSV row: File too large (os error 27)");
  }
  // The existing file still holds its earlier content, not a partial manifest.
  EXPECT_EQ(testing::read_file(path), "the earlier manifest\n");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"m.csv"});
}

// ---- open_in_finder ----

class OpenInFinder : public ::testing::Test {
 protected:
  // A stand-in xdg-open first in PATH: it waits until the test opens the gate, then records
  // its arguments, one per line.
  void SetUp() override {
    // The gate is a FIFO: the script's `read` blocks until the test writes a line into it.
    ASSERT_EQ(::mkfifo((dir_ / "gate").c_str(), 0600), 0);
    // The arguments go to `args.tmp` first and are then renamed to `args`, so the test never reads
    // a half-written file.
    testing::write_script(dir_ / "bin/xdg-open",
                          "read line < '" + (dir_ / "gate").string() +
                              "'\n"
                              "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                              (dir_ / "args.tmp").string() +
                              "'\n"
                              "mv '" +
                              (dir_ / "args.tmp").string() + "' '" + (dir_ / "args").string() +
                              "'\n");
  }

  // Opens without blocking, so a stand-in that never started fails the test instead of hanging it.
  bool open_gate() {
    for (int i = 0; i < 500; ++i) {
      // A nonblocking write-open of a FIFO fails while no reader has it open, so the loop retries
      // until the script is waiting at `read`, for 500 × 10 ms = 5 s at most.
      const int fd = ::open((dir_ / "gate").c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        const bool ok = ::write(fd, "go\n", 3) == 3;
        ::close(fd);
        return ok;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::string wait_for_args() {
    // Polls for up to 5 s; the rename in the script makes `args` appear complete.
    for (int i = 0; i < 500 && !fs::exists(dir_ / "args"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fs::exists(dir_ / "args") ? testing::read_file(dir_ / "args") : "(xdg-open never ran)";
  }

  bool wait_until_no_children() {
    for (int i = 0; i < 500; ++i) {
      // Passes once the started xdg-open has ended and been reaped, so no child is left.
      if (testing::child_pids().empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  TempDir dir_;
  // `dir_` is declared first and so is built first; the comma operator creates `bin` and then uses
  // its path as the value.
  fs::path bin_ = (fs::create_directories(dir_ / "bin"), dir_ / "bin");
};

TEST_F(OpenInFinder, StartsXdgOpenWithThePathAsItsOnlyArgumentAndLeavesItRunning) {
  // The script's `bin` folder comes first in PATH, so it is the xdg-open that is found.
  testing::ScopedEnv path("PATH", bin_.string() + ":/usr/bin:/bin");
  // A space, a semicolon, `$(...)` and quotes in the name: the script has to get the name as one
  // argument, unchanged and not run by a shell.
  const std::string folder = (dir_ / "odd folder; $(touch x) \"q\"").string();
  fs::create_directories(folder);
  // The stand-in blocks until the gate opens, so returning here shows the call did not wait
  // for its end.
  ASSERT_TRUE(open_in_finder(folder));
  ASSERT_TRUE(open_gate()) << "xdg-open never started";
  // A single line equal to the folder shows exactly one argument, the path itself.
  EXPECT_EQ(wait_for_args(), folder + "\n");
  EXPECT_TRUE(wait_until_no_children()) << "xdg-open was left unreaped";
}

TEST_F(OpenInFinder, AnswersXdgOpensFailureWithTheFolder) {
  const std::string folder = dir_.path().string();
  const struct {
    std::string body;
    std::string error;  // empty: the call succeeds
  } cases[] = {
      {"echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n",
       "Failed to open Explorer: no program to show folders is installed (xdg-open exit 3): " +
           folder},
      {"exit 4\n",
       "Failed to open Explorer: the file manager could not show the folder (xdg-open exit 4): " +
           folder},
      {"exit 2\n",
       "Failed to open Explorer: the folder could not be found (xdg-open exit 2): " + folder},
      {"exit 1\n",
       "Failed to open Explorer: xdg-open did not understand its arguments (xdg-open exit 1): " +
           folder},
      {"exit 9\n", "Failed to open Explorer: xdg-open failed (xdg-open exit 9): " + folder},
      {"kill -9 $$\n", "Failed to open Explorer: xdg-open was ended by signal 9: " + folder},
      {"exit 0\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    // A separate folder for each row, so each row's script cannot be replaced by another row's.
    const fs::path bin = dir_ / ("bin-" + std::to_string(&c - &cases[0]));
    fs::create_directories(bin);
    testing::write_script(bin / "xdg-open", c.body);
    testing::ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");
    const Status opened = open_in_finder(folder);
    EXPECT_EQ(opened.ok() ? std::string() : opened.error(), c.error);
    // Each outcome, success included, leaves no unreaped child.
    EXPECT_EQ(testing::child_pids(), std::vector<int>{});
  }
}

TEST_F(OpenInFinder, AnswersWhenXdgOpenCannotBeStarted) {
  // PATH names a folder that does not exist, so starting xdg-open fails with ENOENT.
  testing::ScopedEnv path("PATH", (dir_ / "empty").string());
  EXPECT_EQ(open_in_finder("/tmp").error(),
            "Failed to open Explorer: No such file or directory (os error 2)");
}

TEST_F(OpenInFinder, RefusesAnythingButAnExistingFolderNamedInFullAndStartsNothing) {
  testing::ScopedEnv path("PATH", bin_.string() + ":/usr/bin:/bin");
  testing::write_file(dir_ / "a-file.mp4", "");
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {"https://example.invalid/login",
       "Failed to open Explorer: the folder must be an absolute path: "
       "https://example.invalid/login"},
      {"file:///tmp", "Failed to open Explorer: the folder must be an absolute path: file:///tmp"},
      {"out/videos", "Failed to open Explorer: the folder must be an absolute path: out/videos"},
      {"", "Failed to open Explorer: the folder must be an absolute path: "},
      {(dir_ / "missing").string(),
       "Failed to open Explorer: no such folder: " + (dir_ / "missing").string()},
      {(dir_ / "a-file.mp4").string(),
       "Failed to open Explorer: not a folder: " + (dir_ / "a-file.mp4").string()},
      {(dir_ / "a-file.mp4" / "x").string(),
       "Failed to open Explorer: no such folder: " + (dir_ / "a-file.mp4" / "x").string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(error_of(open_in_finder(c.path)), c.error);
  }
  // A stand-in that had started would still be waiting at its gate.
  EXPECT_EQ(testing::child_pids(), std::vector<int>{}) << "xdg-open was started";
}

// ---- paths holding a NUL character ----

TEST(PathsWithANul, EveryFileCommandRefusesThemAndTouchesNothing) {
  // Cut at the NUL, each path would name p.vcproj, which must be neither read nor replaced.
  TempDir dir;
  const auto kept = testing::write_file(dir / "p.vcproj", "{\"name\": \"kept\"}");
  // The path is `p.vcproj`, then a NUL, then `.csv`, kept in full by giving the length explicitly.
  const std::string nul = kept.string() + std::string("\0.csv", 5);
  // With a PATH that has no tools, nothing real could be started even if the NUL check were
  // passed.
  testing::ScopedEnv path("PATH", (dir / "no-tools").string());
  const struct {
    const char* name;
    std::function<std::string()> call;
    std::string error;
  } cases[] = {
      {"load_project", [&] { return error_of(load_project(nul)); },
       "Failed to read project file: the path contains a NUL character"},
      {"save_project", [&] { return error_of(save_project(nul, json::Object{})); },
       "Failed to write project file: the path contains a NUL character"},
      {"export_csv", [&] { return error_of(export_csv({record("1.mp4", {})}, nul)); },
       "Failed to create CSV file: the path contains a NUL character"},
      {"open_in_finder", [&] { return error_of(open_in_finder(dir.path().string() + '\0')); },
       "Failed to open Explorer: the path contains a NUL character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.call(), c.error);
  }
  EXPECT_EQ(testing::read_file(kept), "{\"name\": \"kept\"}");
  // The original file is unchanged and no new name appeared in the folder.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"p.vcproj"});
}

}  // namespace
}  // namespace morvale
