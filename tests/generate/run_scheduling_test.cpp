// How a run spreads its work: at most four renders at once, every clip probed once and from the
// run's start, and the probe of a finished file never in the way of the next render.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <sstream>

#include "ffmpeg/media_tools.hpp"
#include "generate/run_fixture.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;

// The clips /c/x1.mp4 to /c/x<count>.mp4, which the stand-ins tell apart by name.
std::vector<Clip> numbered_clips(int count) {
  std::vector<Clip> clips;
  for (int i = 1; i <= count; ++i) clips.push_back(clip("/c/x" + std::to_string(i) + ".mp4"));
  return clips;
}

TEST_F(GenerationRunTest, AtMostFourRendersAtOnce) {
  fs::create_directories(dir_ / "running");
  state_.ffmpeg_path = stand_in("ffmpeg-counts-renders-at-once",
                                {(dir_ / "running").string(), (dir_ / "counts").string()});
  GenerateConfig c =
      config({Section{"s", "S", std::vector<Clip>(10, clip("/c/x.mp4")), {}}}, "{index}");
  auto result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_generated, 10u);
  int most = 0;
  std::istringstream counts(testing::read_file(dir_ / "counts"));
  for (int n; counts >> n;) most = std::max(most, n);
  EXPECT_LE(most, 4);
  EXPECT_GE(most, 2);  // they do overlap
}

TEST_F(GenerationRunTest, EachClipIsProbedOncePerRunAndNoFinishedFileAtAll) {
  auto a = testing::make_clip(dir_ / "a.mp4", {.width = 96, .height = 64, .duration_secs = 0.3});
  auto b = testing::make_clip(dir_ / "b.mp4", {.width = 96, .height = 64, .duration_secs = 0.3});
  auto c = testing::make_clip(dir_ / "c.mp4", {.width = 96, .height = 64, .duration_secs = 0.3});
  const fs::path log = dir_ / "probes.log";
  state_.ffprobe_path = stand_in("ffprobe-logging", {log.string()});
  GenerateConfig cfg = config(
      {Section{"s1", "Hook", {clip(a), clip(b)}, {}}, Section{"s2", "CTA", {clip(a), clip(c)}, {}}},
      "{index}");
  auto result = run(cfg);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->total_generated, 4u);

  // A finished file's picture and length are read from its own index: ffprobe of the file
  // reports that very length.
  for (const auto& r : result->records) {
    SCOPED_TRACE(r.filename);
    ASSERT_TRUE(r.total_duration_sec.has_value());
    auto probed = probe_clip_info("ffprobe", r.filepath);
    ASSERT_TRUE(probed.ok()) << probed.error();
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*r.total_duration_sec),
              std::bit_cast<std::uint64_t>(probed->duration_secs));
    EXPECT_NEAR(*r.total_duration_sec, 0.6, 0.1);  // the shared probes' lengths
  }
  EXPECT_EQ(lines_counted(log),
            (std::map<std::string, int>{{a.string(), 1}, {b.string(), 1}, {c.string(), 1}}));
}

TEST_F(GenerationRunTest, AFinishedFilesProbeDoesNotHoldUpTheNextRender) {
  // The length probes of the first four files wait until the fifth render has started; a run
  // whose workers sat in those probes would never start it, and the probes give up late.
  const fs::path go = dir_ / "fifth-render-started", late = dir_ / "a-probe-gave-up";
  state_.ffmpeg_path = stand_in("ffmpeg-marks-fifth-render", {go.string()});
  state_.ffprobe_path = stand_in("ffprobe-waits-for", {go.string(), late.string()});
  GenerateConfig c = config({Section{"s", "S", numbered_clips(5), {}}}, "{index}");
  auto result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_generated, 5u);
  EXPECT_TRUE(fs::exists(go));
  EXPECT_FALSE(fs::exists(late));
}

// Every clip of the run is probed from the run's start, and a render starts once its own clips
// are known: here each render waits for the probe of the last combination's clip, which a run
// that probed each clip only in its own job would reach only after a render had given up.
TEST_F(GenerationRunTest, TheLastCombinationsClipIsProbedWhileTheFirstRendersRun) {
  const fs::path probed = dir_ / "last-clip-probed", late = dir_ / "a-render-gave-up";
  state_.ffprobe_path = stand_in("ffprobe-marks-sixth-clip", {probed.string()});
  state_.ffmpeg_path = stand_in("ffmpeg-waits-for", {probed.string(), late.string()});
  auto result = run(config({Section{"s", "S", numbered_clips(6), {}}}, "{index}"));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_generated, 6u);
  EXPECT_FALSE(fs::exists(late));
}

}  // namespace
}  // namespace morvale
