// The overlay work folder: its name, the shipped and installed font copies, the failures and the
// clean-up after each of them, and the installed-font list of a run.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <regex>
#include <thread>

#include "ffmpeg/overlay.hpp"
#include "support/fixtures.hpp"
#include "support/log_records.hpp"
#include "support/test_app.hpp"

namespace morvale {
namespace {
namespace fs = std::filesystem;
using morvale::testing::names_in;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Creates the parent folders first, so nested paths such as shipped/nested/Deep.ttf can be made in
// one call. The stream is a temporary, so the file is closed before the next statement. The
// default content differs from the "x" and "y" used below, which lets read_file tell the copies
// apart.
void touch(const fs::path& p, std::string_view bytes = "font") {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Every test gets a temporary folder of its own as TMPDIR, so what a failure leaves behind is seen.
class OverlayDir : public ::testing::Test {
 protected:
  // Points TMPDIR at this test's own folder, so every work folder prepare_overlay_dir makes lands
  // in tmp_, where the tests can check its parent and what a failure leaves behind.
  void SetUp() override {
    // An unset TMPDIR is kept as nullopt rather than as an empty string, so TearDown can unset it
    // again instead of leaving it set to nothing.
    old_tmpdir_ = getenv("TMPDIR") ? std::optional<std::string>(getenv("TMPDIR")) : std::nullopt;
    setenv("TMPDIR", tmp_.path().c_str(), 1);
    // shipped_ starts empty; each test puts in only the files it needs.
    fs::create_directories(shipped_);
  }
  // Undoes the TMPDIR change from SetUp and from tests that set it again, so later tests in the
  // same process see the original value.
  void TearDown() override {
    if (old_tmpdir_)
      setenv("TMPDIR", old_tmpdir_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }
  testing::TempDir root_;
  testing::TempDir tmp_{"morvale-tmp"};
  // This member is initialised from root_, so it must stay declared after root_; members are
  // initialised in declaration order.
  fs::path shipped_ = root_ / "shipped";
  std::optional<std::string> old_tmpdir_;
};

// Only files directly in the shipped folder whose extension is ttf or otf, in any case, are
// copied. A .ttc file, a .txt file, a file named only ".ttf" and anything in a subfolder are left
// out.
TEST_F(OverlayDir, CopiesShippedTtfAndOtfAtTopLevelAndNumbersInstalledCopies) {
  touch(shipped_ / "SpaceGrotesk.ttf");
  touch(shipped_ / "Inter.OTF");
  touch(shipped_ / "Lora.Ttf");
  touch(shipped_ / "Collection.ttc");
  touch(shipped_ / "readme.txt");
  touch(shipped_ / ".ttf");
  touch(shipped_ / "nested" / "Deep.ttf");
  touch(root_ / "a" / "x.ttf", "x");
  touch(root_ / "b" / "x.ttf", "y");
  // Both installed fonts are named x.ttf. The sys<index>_ prefix keeps the copies from overwriting
  // each other, and the index is each font's position in this list.
  auto work = prepare_overlay_dir(shipped_, {root_ / "a" / "x.ttf", root_ / "b" / "x.ttf"});
  ASSERT_TRUE(work.ok()) << work.error();
  EXPECT_EQ(work->parent_path(), tmp_.path());
  EXPECT_THAT(names_in(*work), ElementsAre("fonts"));
  EXPECT_THAT(names_in(*work / "fonts"),
              ElementsAre("Inter.OTF", "Lora.Ttf", "SpaceGrotesk.ttf", "sys0_x.ttf", "sys1_x.ttf"));
  // The content "y" shows that sys1 is the copy of the second entry, b/x.ttf.
  EXPECT_EQ(testing::read_file(*work / "fonts" / "sys1_x.ttf"), "y");
}

TEST_F(OverlayDir, FolderNameIsAFreshVersionFourUuid) {
  touch(shipped_ / "a.ttf");
  auto first = prepare_overlay_dir(shipped_, {});
  auto second = prepare_overlay_dir(shipped_, {});
  ASSERT_TRUE(first.ok() && second.ok());
  // Checks for version 4 (the 4 at the start of the third group) and the RFC 4122 variant (8, 9, a
  // or b at the start of the fourth group).
  const std::regex form(
      "morvale_overlays_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  EXPECT_TRUE(std::regex_match(first->filename().string(), form)) << *first;
  EXPECT_TRUE(std::regex_match(second->filename().string(), form)) << *second;
  // Two calls in a row give different names, so runs never share a folder.
  EXPECT_NE(*first, *second);
}

// It lies in the shared temporary folder and holds the run's texts and the user's fonts.
TEST_F(OverlayDir, OnlyTheUserCanOpenTheWorkFolder) {
  touch(shipped_ / "a.ttf");
  auto work = prepare_overlay_dir(shipped_, {});
  ASSERT_TRUE(work.ok()) << work.error();
  // Masking with perms::all drops special bits, leaving 0700: read, write and search for the
  // owner, nothing for group or others.
  EXPECT_EQ(fs::status(*work).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(OverlayDir, MissingInstalledFontOnlyLogsAndUsesUpItsNumber) {
  testing::LogRecords log("app_lib::ffmpeg::overlay");
  touch(shipped_ / "a.ttf");
  touch(root_ / "c.ttf");
  // gone.ttf fails and is logged, but it still takes index 0, so c.ttf becomes sys1_c.ttf. The
  // ".." entry produces neither a copy nor a log line.
  auto work = prepare_overlay_dir(shipped_, {root_ / "gone.ttf", root_ / "c.ttf", root_ / ".."});
  ASSERT_TRUE(work.ok()) << work.error();
  EXPECT_THAT(names_in(*work / "fonts"), ElementsAre("a.ttf", "sys1_c.ttf"));
  EXPECT_EQ(log.text(), "warning|app_lib::ffmpeg::overlay|Skipping installed font " +
                            (root_ / "gone.ttf").string() +
                            ": No such file or directory (os error 2)\n");
}

TEST_F(OverlayDir, AnInstalledFontPathWithANulIsSkippedNotCutShort) {
  // Cut at the NUL the path would name c.ttf, a file the layer never asked for.
  testing::LogRecords log("app_lib::ffmpeg::overlay");
  touch(shipped_ / "a.ttf");
  touch(root_ / "c.ttf");
  // Seven bytes of the literal, starting with the NUL, are appended after a real file's path.
  const std::string with_nul = (root_ / "c.ttf").string() + std::string("\0.d/e.ttf", 7);
  auto work = prepare_overlay_dir(shipped_, {fs::path(with_nul)});
  ASSERT_TRUE(work.ok()) << work.error();
  EXPECT_THAT(names_in(*work / "fonts"), ElementsAre("a.ttf"));
  // The warning quotes the whole path, NUL included, not just the part before it.
  EXPECT_EQ(log.text(), "warning|app_lib::ffmpeg::overlay|Skipping installed font " + with_nul +
                            ": the path contains a NUL character\n");
}

// The path of an installed font names a regular file at one moment and a FIFO the next, as when
// another user swaps their font for one, even between a look at the path and its opening: every
// run still prepares its folder at once, with the font copied or skipped.
TEST_F(OverlayDir, AFifoSwappedInForAnInstalledFontHoldsNoRun) {
  touch(shipped_ / "a.ttf");
  const auto font = root_ / "shared.ttf";
  const auto spare = root_ / "spare";
  touch(font);
  // spare is a FIFO. The swapper below exchanges it with shared.ttf, so the font path is sometimes
  // a regular file and sometimes a FIFO.
  ASSERT_EQ(::mkfifo(spare.c_str(), 0600), 0);
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    while (!done)
      (void)::renameat2(AT_FDCWD, font.c_str(), AT_FDCWD, spare.c_str(), RENAME_EXCHANGE);
  });
  int copied = 0, skipped = 0, failed = 0;
  auto runs = std::async(std::launch::async, [&] {
    // Up to 400 runs, ending at the first failure. The counters are only touched by this task and
    // are read after the future is ready.
    for (int i = 0; i < 400 && failed == 0; ++i) {
      auto work = prepare_overlay_dir(shipped_, {font});
      if (!work.ok()) {
        ++failed;
        ADD_FAILURE() << "run " << i << ": " << work.error();
        continue;
      }
      // The conditional is an lvalue, so this increments copied when the copy exists and skipped
      // otherwise. Each folder is then removed so tmp_ does not fill up.
      ++(fs::exists(*work / "fonts" / "sys0_shared.ttf") ? copied : skipped);
      fs::remove_all(*work);
    }
  });
  // A run that blocks opening the FIFO would keep the future from ever becoming ready, so the wait
  // is capped.
  const bool finished = runs.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  done = true;
  swapper.join();
  // A run held in opening the FIFO is let go, so the test ends either way.
  while (runs.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
    for (const auto& name : {font, spare}) {
      // A non-blocking open of a FIFO for writing succeeds only while a reader has it open, so
      // this releases a blocked run without blocking itself. Both names are tried because the FIFO
      // may end up at either.
      const int fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  }
  EXPECT_TRUE(finished) << "a run waited on the FIFO";
  EXPECT_EQ(failed, 0);
  // Both counts must be nonzero, showing the runs met both the regular file and the FIFO.
  EXPECT_GT(copied, 0);
  EXPECT_GT(skipped, 0);
}

TEST_F(OverlayDir, FailuresAnswerTheirTextAndLeaveNoWorkFolder) {
  touch(root_ / "installed.ttf");
  const std::vector<fs::path> installed = {root_ / "installed.ttf"};

  // A shipped folder that does not exist fails with the OS error text appended.
  auto missing = prepare_overlay_dir(root_ / "no-fonts", installed);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Overlay fonts not found at " + (root_ / "no-fonts").string() +
                                 ": No such file or directory (os error 2)");

  // Collections are not copied, and installed copies never count as overlay fonts.
  touch(shipped_ / "Only.ttc");
  // The only shipped file is a .ttc, so the installed font alone is not enough to succeed.
  auto none = prepare_overlay_dir(shipped_, installed);
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error(), "No overlay fonts found in " + shipped_.string());

  // The link matches the .ttf rule but points nowhere, so the failure happens during the copy.
  fs::create_symlink(root_ / "nowhere.ttf", shipped_ / "Dangling.ttf");
  auto broken = prepare_overlay_dir(shipped_, installed);
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error(), "Failed to copy font " + (shipped_ / "Dangling.ttf").string() +
                                ": No such file or directory (os error 2)");
  // font_copy_error builds the same text, so callers can produce this message themselves.
  EXPECT_EQ(broken.error(),
            font_copy_error(shipped_ / "Dangling.ttf",
                            std::make_error_code(std::errc::no_such_file_or_directory)));

  // None of the three failures leaves a work folder behind in TMPDIR.
  EXPECT_THAT(names_in(tmp_.path()), IsEmpty());
}

TEST_F(OverlayDir, UnusableTemporaryFolderFailsTheCreation) {
  touch(root_ / "not-a-folder");
  // TMPDIR names a regular file, so the work folder cannot be created inside it (ENOTDIR, error
  // 20).
  setenv("TMPDIR", (root_ / "not-a-folder").c_str(), 1);
  touch(shipped_ / "a.ttf");
  auto work = prepare_overlay_dir(shipped_, {});
  ASSERT_FALSE(work.ok());
  EXPECT_EQ(work.error(), "Failed to create overlay work dir: Not a directory (os error 20)");
}

TEST_F(OverlayDir, WriteScriptReplacesTheFileAndAnswersItsBareName) {
  auto name = write_overlay_script(tmp_.path(), "s0_c1_v0", {}, 640, 360);
  ASSERT_TRUE(name.ok()) << name.error();
  // The answer is the bare file name with .ass added, not a full path.
  EXPECT_EQ(*name, "s0_c1_v0.ass");
  // A longer file already at the target must be truncated. Any leftover bytes would make the
  // content differ from the script text.
  touch(tmp_ / "again.ass", std::string(5000, 'x'));
  ASSERT_TRUE(write_overlay_script(tmp_.path(), "again", {}, 640, 360).ok());
  EXPECT_EQ(testing::read_file(tmp_ / "again.ass"), overlay_script_text({}, 640, 360));

  auto failed = write_overlay_script(tmp_ / "missing", "x", {}, 640, 360);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(),
            "Failed to write overlay script: No such file or directory (os error 2)");
}

TEST_F(OverlayDir, ShippedFontsComeFromTheResourceFolderWhenItHasThem) {
  // The fonts folder in the source tree, used whenever the resources have no fonts folder.
  const fs::path fallback = fs::path(MORVALE_SOURCE_DIR) / "fonts";
  fs::create_directories(root_ / "with" / "fonts");
  fs::create_directories(root_ / "without");
  EXPECT_EQ(overlay_fonts_dir(testing::TestApp({.resources = root_ / "with"})),
            root_ / "with" / "fonts");
  // A resources folder without a fonts subfolder falls back, and so does an app with no resources
  // folder at all.
  EXPECT_EQ(overlay_fonts_dir(testing::TestApp({.resources = root_ / "without"})), fallback);
  EXPECT_EQ(overlay_fonts_dir(testing::TestApp(testing::TestApp::Folders{})), fallback);
}

// A layer that carries an installed family listing the given files.
TextLayer font_layer(OverlayFont font, std::vector<std::string> files) {
  TextLayer l;
  l.font = font;
  l.system_font = SystemFontFamily{"F", "F", std::move(files), {400}, 1.0};
  return l;
}

TEST(InstalledFontFiles, LayerOrderFirstOccurrenceAndOnlySystemLayers) {
  TextLayer no_family;
  no_family.font = OverlayFont::system;
  std::vector<TextVariant> variants = {
      {"v1",
       "one",
       {font_layer(OverlayFont::system, {"/f/b.ttf", "/f/a.ttf"}), no_family,
        font_layer(OverlayFont::grotesk, {"/f/ignored.ttf"})}},
      {"v2", "two", {font_layer(OverlayFont::system, {"/f/a.ttf", "/f//a.ttf", "/f/c.ttf"})}},
  };
  // Only system layers that have a family contribute. Duplicates are dropped by exact text in
  // first-seen order, so "/f//a.ttf" is kept as a separate entry here.
  EXPECT_THAT(collect_installed_font_files(variants),
              ElementsAre(fs::path("/f/b.ttf"), fs::path("/f/a.ttf"), fs::path("/f//a.ttf"),
                          fs::path("/f/c.ttf")));
}

TEST(InstalledFontFiles, RunSetIsOrderedByComponentsWithEqualPathsOnce) {
  GenerateConfig config;
  Section section;
  // Fonts come from both section variants and clip variants.
  section.text_variants = {{"s", "s", {font_layer(OverlayFont::system, {"/f/b.ttf", "/f/a.ttf"})}}};
  Clip clip;
  clip.text_variants = {
      {"c", "c", {font_layer(OverlayFont::system, {"/f//a.ttf", "/f/a/z.ttf", "/f-x/a.ttf"})}}};
  section.clips = {clip};
  config.sections = {section};
  FontFileSet files = variant_font_files(config);
  // "/f/a.ttf" and "/f//a.ttf" are one path. Component by component "a" sorts before "a.ttf" and
  // "f" before "f-x", although as plain text "/f/a.ttf" < "/f/a/z.ttf" and "/f-x" < "/f/".
  EXPECT_THAT(std::vector<fs::path>(files.begin(), files.end()),
              ElementsAre(fs::path("/f/a/z.ttf"), fs::path("/f/a.ttf"), fs::path("/f/b.ttf"),
                          fs::path("/f-x/a.ttf")));
}

}  // namespace
}  // namespace morvale
