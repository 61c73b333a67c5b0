// Cancelling a run and shutting down during one: what was finished stays, nothing partial or
// running is left, and a cancel asked for before a run does not reach it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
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

}  // namespace
}  // namespace morvale
