// Which files a run would replace, asked of real folders before the run: the planned names are
// the run's own (the "_2" rule included), and the question creates and changes nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "commands/generate/run_plan.hpp"
#include "support/fixtures.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using testing::names_in;
using testing::TempDir;

// With no trims and no text variants, each clip is exactly one choice.
Clip clip(std::string display) {
  return Clip{"/clips/" + display, display, std::nullopt, std::nullopt, {}};
}

// One section of three clips: three combinations.
GenerateConfig camera(const fs::path& out, std::string pattern) {
  GenerateConfig config;
  // Three clips in one section give three combinations, so {index} names run from 0001 to 0003.
  config.sections = {Section{"s", "S0", {clip("a.mov"), clip("b.mov"), clip("c.mov")}, {}}};
  config.output_dir = out.string();
  config.naming_pattern = std::move(pattern);
  // Both sides of the size are even, so only the odd-width case below trips the size check.
  config.target_width = 1080;
  config.target_height = 1920;
  return config;
}

TEST(ExistingOutputs, AreThePlannedNamesThatHoldAFile) {
  struct Case {
    const char* name;
    std::string pattern;
    std::function<void(const fs::path&)> lay_out;  // what the output folder holds beforehand
    std::vector<std::string> existing;
  };
  const Case cases[] = {
      {"an empty folder", "MVI_{index}.MOV", [](const fs::path&) {}, {}},
      {"the camera's own files",
       "MVI_{index}.MOV",
       [](const fs::path& out) {
         testing::write_file(out / "MVI_0001.MOV", "camera");
         testing::write_file(out / "MVI_0003.MOV", "camera");
         testing::write_file(out / "MVI_0004.MOV", "camera");  // no fourth combination
         testing::write_file(out / "notes.txt", "");
       },
       {"MVI_0001.MOV", "MVI_0003.MOV"}},
      {"names made unique by the run",
       "ad.mp4",
       [](const fs::path& out) { testing::write_file(out / "ad_2.mp4", ""); },
       {"ad_2.mp4"}},
      {"names from the sections",
       "{sections}.mp4",
       [](const fs::path& out) { testing::write_file(out / "S0-b.mp4", ""); },
       {"S0-b.mp4"}},
      {"a link, also one that leads nowhere",
       "{index}.mp4",
       [](const fs::path& out) {
         // A link that leads nowhere still takes the planned name, so it is reported.
         fs::create_symlink(out / "gone", out / "0001.mp4");
         // A link to an existing file is reported under the link's own name.
         fs::create_symlink("/etc/hostname", out / "0002.mp4");
       },
       {"0001.mp4", "0002.mp4"}},
      {"a folder under a planned name is no file to replace",
       "{index}.mp4",
       [](const fs::path& out) {
         // The folder is left out of the answer, while the plain file at 0003.mp4 is reported.
         fs::create_directories(out / "0002.mp4");
         testing::write_file(out / "0003.mp4", "");
       },
       {"0003.mp4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path out = dir / "Camera";
    fs::create_directories(out);
    c.lay_out(out);
    // The listing before and after the question must match, so asking creates and changes nothing.
    const std::vector<std::string> before = names_in(out);
    auto existing = find_existing_outputs(camera(out, c.pattern));
    ASSERT_TRUE(existing.ok()) << existing.error();
    EXPECT_EQ(*existing, c.existing);
    EXPECT_EQ(names_in(out), before);
  }
}

TEST(ExistingOutputs, AFolderNotYetMadeHoldsNoneAndIsNotMade) {
  TempDir dir;
  // Neither the output folder nor its parent exists yet.
  auto existing = find_existing_outputs(camera(dir / "new" / "out", "{index}.mp4"));
  ASSERT_TRUE(existing.ok()) << existing.error();
  EXPECT_EQ(*existing, std::vector<std::string>{});
  // Neither new nor new/out is created by the question.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

TEST(ExistingOutputs, AreRefusedAsTheRunIs) {
  TempDir dir;
  // Each config breaks one rule the run itself checks: the folder is relative, the folder is a
  // link, a section has no clips, or the width is odd.
  GenerateConfig relative = camera("Camera", "{index}.mp4");
  GenerateConfig url = camera("https://example.invalid/login", "{index}.mp4");
  GenerateConfig no_clips = camera(dir / "out", "{index}.mp4");
  // The empty section empties the product, whatever the first section holds.
  no_clips.sections.push_back(Section{"e", "Empty", {}, {}});
  GenerateConfig odd = camera(dir / "out", "{index}.mp4");
  odd.target_width = 1081;
  const struct {
    GenerateConfig config;
    std::string error;
  } cases[] = {
      {relative, "The output folder must be an absolute path: Camera"},
      {url, "The output folder must be an absolute path: https://example.invalid/login"},
      {no_clips, "No combinations to generate. Ensure all sections have at least one clip."},
      {odd,
       "The output size 1081 x 1920 cannot be encoded: H.264 video needs an even width and "
       "height"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(testing::error_of(find_existing_outputs(c.config)), c.error);
  }
  // No refused question created anything under the temporary folder, not even the out folder.
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace morvale
