#pragma once
// The fixture of the whole-run tests (run_*_test.cpp): generate_combinations run under the tests'
// limit on a render, in a private temp folder that is also TMPDIR (so the overlay work folders a
// run leaves behind show), with one crafted overlay font shipped and events recorded in emission
// order. The stand-in tools are scripts of their own in tests/generate/tools.
//
//   state_.ffmpeg_path = stand_in("ffmpeg-writes-empty");
//   auto result = run(config({Section{"s", "S", {clip("/c/x.mp4")}, {}}}, "{index}"));
//   EXPECT_EQ(files_in_output(), (std::set<std::string>{"0001.mp4"}));

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands/generate/generate.hpp"
#include "support/env.hpp"
#include "support/fixtures.hpp"
#include "support/test_app.hpp"

namespace morvale {

using Event = testing::RecordedEvent;

// One "generation-progress" event's payload.
struct Progress {
  std::uint64_t current, total;
  std::string file;
};
Progress progress_of(const Event& e);
std::vector<Progress> progress_events(const std::vector<Event>& events);

// A white 40-point layer at the frame's centre.
TextLayer layer(std::string text);
// A clip named after its file, untrimmed.
Clip clip(const std::string& path, std::vector<TextVariant> variants = {});

// The lines a logging stand-in wrote, one per run of the tool, counted by line.
std::map<std::string, int> lines_counted(const std::filesystem::path& log);

class GenerationRunTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Sections rendered at 96 x 64 into <dir>/out.
  GenerateConfig config(std::vector<Section> sections, std::string pattern = "{index}_{sections}");

  // The run, under the tests' limit on a render: one that never ends is cancelled and fails
  // the test.
  Result<GenerateResult> run(const GenerateConfig& c, AppHandle& app);
  Result<GenerateResult> run(const GenerateConfig& c) { return run(c, app_); }

  // The stand-in tool tests/generate/tools/<name>. Given args, it is started through a
  // one-line wrapper in the test's folder that puts them ahead of the run's own arguments,
  // since the run passes a tool nothing else.
  std::filesystem::path stand_in(const std::string& name,
                                 const std::vector<std::string>& args = {}) const;

  // The overlay work folders left under TMPDIR.
  std::vector<std::string> overlay_folders_left() const;
  // The files under <dir>/out, relative to it.
  std::set<std::string> files_in_output() const;

  testing::TempDir dir_;
  std::filesystem::path tmp_ = dir_.path() / "tmp";
  // A resource folder with one shipped overlay font; events in emission order.
  testing::TestApp app_{
      testing::TestApp::Folders{.app_data = std::nullopt, .resources = dir_.path() / "resources"}};
  AppState state_;

 private:
  std::optional<testing::ScopedEnv> tmpdir_;
};

}  // namespace morvale
