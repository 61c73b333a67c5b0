// Cancelling a run and shutting down during one: what was finished stays, nothing partial or
// running is left, and a cancel asked for before a run does not reach it. However a run ends,
// nothing it started runs on after its completion.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "generate/run_fixture.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using ::testing::Each;

TEST_F(GenerationRunTest, CancelMidwayThroughTwenty) {
  auto a = testing::make_clip(dir_ / "a.mp4", {.duration_secs = 1}).string();
  TextVariant caption{"v", "Caption", {layer("Sale")}};
  std::vector<Clip> four(4, clip(a)), five(5, clip(a));
  four[0].text_variants = {caption};
  GenerateConfig c =
      config({Section{"s1", "A", four, {}}, Section{"s2", "B", five, {}}}, "{index}");
  c.target_width = 1280;
  c.target_height = 720;
  app_.on_event = [&](const Event& e) {
    if (e.name == "generation-progress" && progress_of(e).current == 2)
      state_.cancel_flag->store(true);
  };
  auto result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();

  EXPECT_TRUE(result->cancelled);
  auto progress = progress_events(app_.events());
  std::uint32_t counted = result->total_generated + result->failed_count;
  EXPECT_LT(counted, 20u);
  EXPECT_EQ(progress.back().current, counted);
  EXPECT_EQ(progress.size(), counted + 1);
  EXPECT_GE(result->failed_count, 1u);
  EXPECT_THAT(result->errors, Each(std::string("Generation cancelled")));
  EXPECT_EQ(result->records.size(), result->total_generated);

  std::set<std::string> recorded;
  for (const auto& r : result->records) recorded.insert(r.filename);
  EXPECT_EQ(files_in_output(), recorded);  // no partial files
  EXPECT_EQ(testing::child_pids(), std::vector<int>{});
  EXPECT_EQ(overlay_folders_left(), std::vector<std::string>{});
}

TEST_F(GenerationRunTest, CancelBeforeARunHasNoEffectOnIt) {
  state_.ffmpeg_path = stand_in("ffmpeg-writes-empty");
  state_.cancel_flag->store(true);
  auto result = run(config({Section{"s", "S", {clip("/c/x.mp4"), clip("/c/y.mp4")}, {}}}));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_FALSE(result->cancelled);
  EXPECT_EQ(result->total_generated, 2u);
}

TEST_F(GenerationRunTest, ShutDownWaitsForRunsAndStopsTheirRenders) {
  state_.ffmpeg_path = stand_in("ffmpeg-writes-then-hangs");
  TextVariant caption{"v", "Caption", {layer("Sale")}};
  GenerateConfig c =
      config({Section{"s", "S", std::vector<Clip>(8, clip("/c/x.mp4", {caption})), {}}}, "{index}");
  std::optional<Result<GenerateResult>> result;
  std::thread runner([&] { result.emplace(run(c)); });
  // Shut down once renders are under way.
  for (int i = 0; i < 6000 && files_in_output().size() < 4; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(files_in_output().size(), 4u);
  stop_every_generation_run();
  // The run had finished (its completion sent) by the time the wait returned.
  EXPECT_EQ(app_.events().back().name, "generation-complete");
  runner.join();
  ASSERT_TRUE(result->ok());
  const GenerateResult& r = result->value();
  EXPECT_TRUE(r.cancelled);
  EXPECT_EQ(r.failed_count, 4u);
  EXPECT_THAT(r.errors, Each(std::string("Generation cancelled")));
  EXPECT_TRUE(files_in_output().empty());
  EXPECT_EQ(testing::child_pids(), std::vector<int>{});
  EXPECT_EQ(overlay_folders_left(), std::vector<std::string>{});
}

// Twelve clips on a stalled disk: every probe the run starts ahead of its jobs hangs. The log
// counts the stalled tool's runs.
class StalledClipsTest : public GenerationRunTest {
 protected:
  void SetUp() override {
    GenerationRunTest::SetUp();
    state_.ffprobe_path = stand_in("tool-stalls", {log_.string(), late_.string()});
    state_.ffmpeg_path = stand_in("ffmpeg-writes-empty");
    for (int i = 0; i < 12; ++i) {
      clips_.push_back(clip((dir_ / ("clip" + std::to_string(i) + ".mp4")).string()));
      std::ofstream(clips_.back().path).put('x');
    }
    // The children still running as the completion goes out.
    app_.on_event = [this](const Event& e) {
      if (e.name == "generation-complete") running_at_complete_ = testing::child_pids();
    };
  }
  std::size_t probes_started() const {
    if (!fs::exists(log_)) return 0;
    std::string text = testing::read_file(log_);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  }

  // Cancels the run once the stalled tool has been started `runs` times: it ends with no child
  // left and none of them run to its end.
  void cancel_once_started(std::size_t runs) {
    std::thread canceller([this, runs] {
      for (int i = 0; i < 6000 && probes_started() < runs; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      state_.cancel_flag->store(true);
    });
    auto result = run(config({Section{"s", "S", clips_, {}}}, "{index}"));
    canceller.join();
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_TRUE(result->cancelled);
    EXPECT_GE(probes_started(), runs);
    EXPECT_EQ(running_at_complete_, std::vector<int>{});
    EXPECT_FALSE(fs::exists(late_));
  }

  fs::path log_ = dir_ / "probes.log", late_ = dir_ / "a-probe-ran-to-its-end";
  std::vector<Clip> clips_;
  std::vector<int> running_at_complete_{-1};
};

// Every job fails at once (its name leaves the output folder), while the probes learnt ahead
// hang: they are ended before the run reports, not left to run to their end.
TEST_F(StalledClipsTest, AFailedRunEndsItsProbesBeforeItsCompletion) {
  auto result = run(config({Section{"s", "S", clips_, {}}}, "../{index}"));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->failed_count, 12u);
  EXPECT_GE(probes_started(), 1u);
  EXPECT_EQ(running_at_complete_, std::vector<int>{});
  EXPECT_FALSE(fs::exists(late_));
}

// A cancel reaches the probes learnt ahead at once, also those no job waits for yet.
TEST_F(StalledClipsTest, ACancelEndsTheProbesLearntAhead) {
  cancel_once_started(8);
}

// The same with clips that probe at once and hold sound: the runs that find where each clip's
// sound begins hang instead, those learnt ahead and those the jobs start alike.
TEST_F(StalledClipsTest, ACancelEndsTheSoundStartRuns) {
  state_.ffprobe_path = "ffprobe";
  state_.ffmpeg_path = stand_in("tool-stalls", {log_.string(), late_.string()});
  const fs::path real = testing::make_clip(dir_ / "real.mp4", {.duration_secs = 1});
  for (const Clip& c : clips_) fs::copy_file(real, c.path, fs::copy_options::overwrite_existing);
  cancel_once_started(8);
}

}  // namespace
}  // namespace morvale
