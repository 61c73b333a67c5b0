// The files a run writes into its output folder: one of its own for every combination, even
// where names are equal or at the longest length; the scratch files of a program that is gone
// removed; and the names the question before a run asks about are the ones it writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <set>

#include "commands/generate/run_plan.hpp"
#include "generate/run_fixture.hpp"
#include "platform/process.hpp"
#include "support/exfat_disk.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;

TEST_F(GenerationRunTest, CombinationsOfEqualNamesEachGetTheirOwnFile) {
  state_.ffmpeg_path = stand_in("ffmpeg-writes-clip-path");
  // Two clips of one display name in one section, and a pattern without a varying token.
  GenerateConfig c =
      config({Section{"s", "Hook", {clip("/c/one/intro.mp4"), clip("/c/two/intro.mp4")}, {}}},
             "{sections}");
  auto result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_generated, 2u);
  std::map<std::string, std::string> written;  // file name -> the clip it was rendered from
  for (const auto& r : result->records) {
    EXPECT_EQ(r.filepath, (fs::path(c.output_dir) / r.filename).string());
    written[r.filename] = r.sections.at(0).clip_path;
    EXPECT_EQ(testing::read_file(r.filepath), r.sections.at(0).clip_path + "\n");
  }
  EXPECT_EQ(written,
            (std::map<std::string, std::string>{{"Hook-intro.mp4", "/c/one/intro.mp4"},
                                                {"Hook-intro_2.mp4", "/c/two/intro.mp4"}}));
  EXPECT_EQ(files_in_output(), (std::set<std::string>{"Hook-intro.mp4", "Hook-intro_2.mp4"}));
  std::set<std::string> reported;
  for (const auto& p : progress_events(app_.events())) reported.insert(p.file);
  EXPECT_EQ(reported, (std::set<std::string>{"", "Hook-intro.mp4", "Hook-intro_2.mp4"}));
}

// On a real exFAT file system, which ignores letter case over the whole of Unicode, clips whose
// names differ only in case, in scripts well past Latin, each get a file of their own.
TEST_F(GenerationRunTest, NamesDifferingInCaseEachGetAFileOnExfat) {
  testing::ExfatDisk disk;
  if (disk.unavailable()) GTEST_SKIP() << "no exFAT disk: " << *disk.unavailable();
  state_.ffmpeg_path = stand_in("ffmpeg-writes-clip-path");
  const std::pair<const char*, const char*> pairs[] = {
      {"Ảnh", "ảnh"}, {"Ǆ", "ǆ"}, {"Ա", "ա"}, {"Ａ", "ａ"}, {"Ӏ", "ӏ"},
      {"Ϙ", "ϙ"},     {"Ϸ", "ϸ"}, {"Ϲ", "ϲ"}, {"Ϻ", "ϻ"},   {"Ͻ", "ͻ"}};
  for (const auto& [upper, lower] : pairs) {
    SCOPED_TRACE(std::string(upper) + " and " + lower);
    const fs::path out = disk.path() / upper;
    GenerateConfig c = config({Section{"s",
                                       "S",
                                       {clip("/c/1/" + std::string(upper) + ".mp4"),
                                        clip("/c/2/" + std::string(lower) + ".mp4")},
                                       {}}},
                              "{sections}");
    c.output_dir = out.string();
    auto result = run(c);
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->total_generated, 2u);
    std::set<std::string> on_disk;
    for (const auto& entry : fs::directory_iterator(out)) on_disk.insert(entry.path().filename());
    EXPECT_EQ(on_disk.size(), 2u);
    // Neither file was written over by the other's render.
    for (const auto& r : result->records)
      EXPECT_EQ(testing::read_file(r.filepath), r.sections.at(0).clip_path + "\n");
  }
}

// Two combinations of one 255-byte name: the second's suffix takes the place of the stem's end.
TEST_F(GenerationRunTest, EqualNamesOfTheLongestLengthBothFit) {
  state_.ffmpeg_path = stand_in("ffmpeg-writes-clip-path");
  const std::string stem(251, 'n');
  auto result =
      run(config({Section{"s", "S", {clip("/c/x.mp4"), clip("/c/y.mp4")}, {}}}, stem + ".mp4"));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_generated, 2u) << (result->errors.empty() ? "" : result->errors[0]);
  EXPECT_EQ(files_in_output(),
            (std::set<std::string>{stem + ".mp4", stem.substr(0, 249) + "_2.mp4"}));
}

// Scratch files of this program whose process has ended are removed; everything else stays.
TEST_F(GenerationRunTest, ARunRemovesScratchFilesLeftByAProgramThatIsGone) {
  state_.ffmpeg_path = stand_in("ffmpeg-writes-empty");
  auto ended = platform::Process::spawn({{"true"}, std::nullopt});
  ASSERT_TRUE(ended.ok()) << ended.error();
  ASSERT_TRUE(ended->wait().ok());
  auto pid10 = [](long pid) {
    std::string digits = std::to_string(pid);
    return std::string(10 - digits.size(), '0') + digits;
  };
  const std::string gone = pid10(ended->pid()), alive = pid10(::getpid()), init = pid10(1);
  const std::set<std::string> stale = {
      ".morvale-" + gone + "-0000002a.part.mp4",
      ".morvale-" + gone + "-0000002b.part.mov.tmp.mp4",
      ".morvale-" + gone + "-0000002c.tmp",
  };
  const std::set<std::string> kept = {
      ".morvale-" + alive + "-0000002a.part.mp4",  // this program, still running
      ".morvale-" + init + "-0000002a.tmp",        // any running process
      ".morvale-" + gone + "-2a.part.mp4",         // not the scratch form
      ".morvale-" + gone + "-0000002a.part.mp4.bak",
      ".morvale-" + gone + "-0000002A.tmp",
      "." + gone + "-0000002a.part.mp4",
      "ad.mp4",
  };
  fs::create_directories(dir_ / "out" / "sub");
  fs::create_directories(dir_ / "out" / "into");
  for (const auto& name : stale) testing::write_file(dir_ / "out" / name, "left over");
  for (const auto& name : kept) testing::write_file(dir_ / "out" / name, "keep");
  testing::write_file(dir_ / "out" / "sub" / *stale.begin(), "in a folder the run does not write");
  testing::write_file(dir_ / "out" / "into" / *stale.begin(), "in a folder the run writes into");
  testing::write_file(dir_ / "out" / "into" / *kept.begin(), "of a program still running");
  auto result = run(config({Section{"s", "S", {clip("/c/x.mp4")}, {}}}, "into/new"));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_generated, 1u);
  std::set<std::string> expected = kept;
  expected.insert({"into/new.mp4", "into/" + *kept.begin(), "sub/" + *stale.begin()});
  EXPECT_EQ(files_in_output(), expected);
}

TEST_F(GenerationRunTest, TheFilesARunWritesAreTheOnesAskedAboutBeforeTheNext) {
  state_.ffmpeg_path = stand_in("ffmpeg-writes-empty");
  // Names equal but for case, as on a USB stick: the run makes them unique, and so does the
  // question before it.
  GenerateConfig c =
      config({Section{"s", "S", {clip("/c/Clip.mp4"), clip("/c/clip.mp4"), clip("/c/x.mp4")}, {}}},
             "{sections}");
  auto before = find_existing_outputs(c);
  ASSERT_TRUE(before.ok()) << before.error();
  EXPECT_EQ(*before, std::vector<std::string>{});
  auto result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();
  std::set<std::string> written;
  for (const auto& r : result->records) written.insert(r.filename);
  EXPECT_EQ(written, (std::set<std::string>{"S-Clip.mp4", "S-clip_2.mp4", "S-x.mp4"}));
  EXPECT_EQ(files_in_output(), written);
  auto after = find_existing_outputs(c);
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_EQ(*after, (std::vector<std::string>{"S-Clip.mp4", "S-clip_2.mp4", "S-x.mp4"}));
}

}  // namespace
}  // namespace morvale
