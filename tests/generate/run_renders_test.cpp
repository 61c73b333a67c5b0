// What a run hands each of its renders: the overlay scripts and fonts of the combination's
// picks, the scale mode, music and poster, and where each clip's sound begins.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "generate/run_fixture.hpp"
#include "platform/process.hpp"
#include "support/media_checks.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;

// The parts a stand-in wrote into its output, separated by lines "---".
std::vector<std::string> parts_of(const fs::path& file) {
  std::vector<std::string> parts{""};
  std::istringstream in(testing::read_file(file));
  for (std::string line; std::getline(in, line);) {
    if (line == "---")
      parts.emplace_back();
    else
      parts.back() += line + "\n";
  }
  return parts;
}

// The mean brightness (0-255) of the top rows of a file's first frame: black bars give about 16.
double top_rows_luma(const fs::path& file) {
  auto out = platform::run_to_completion({"ffmpeg", "-v", "error", "-nostdin", "-i", file.string(),
                                          "-frames:v", "1", "-vf", "crop=iw:4:0:0,format=gray",
                                          "-f", "rawvideo", "-"});
  if (!out || !out->status.success() || out->out.empty())
    throw std::runtime_error("cannot read a frame of " + file.string());
  double sum = 0;
  for (unsigned char c : out->out) sum += c;
  return sum / static_cast<double>(out->out.size());
}

TEST_F(GenerationRunTest, OverlaysOneScriptPerDistinctPickAndFolderRemoved) {
  state_.ffmpeg_path = stand_in("ffmpeg-writes-its-view");
  TextVariant big{"v1", "Big", {layer("BIG")}};
  TextVariant empty{"v2", "Empty", {}};  // no layers: still a script
  TextVariant offer_a{"sv1", "Offer A", {layer("A")}}, offer_b{"sv2", "Offer B", {layer("B")}};
  GenerateConfig c =
      config({Section{"s1", "Hook", {clip("/c/intro.mp4", {big, empty}), clip("/c/plain.mp4")}, {}},
              Section{"s2", "Body", {clip("/c/demo.mp4")}, {offer_a, offer_b}}},
             "{index}");
  auto result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->total_generated, 6u);

  const fs::path out = c.output_dir;
  std::string cwd = parts_of(out / "0001.mp4").at(0);
  EXPECT_THAT(cwd, ::testing::StartsWith((tmp_ / "morvale_overlays_").string()));
  for (int i = 1; i <= 6; ++i) {
    std::vector<std::string> parts = parts_of(out / ("000" + std::to_string(i) + ".mp4"));
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], cwd);  // one folder for the whole run
    EXPECT_EQ(
        parts[1],
        "s0_c0_v0_svx.ass\ns0_c0_v1_svx.ass\ns1_c0_vx_sv0.ass\ns1_c0_vx_sv1.ass\nCrafted.ttf\n");
  }
  // Combination 0: Hook (clip 0, variant 0), Body (section variant 0); combination 5: plain clip.
  std::string first = parts_of(out / "0001.mp4").at(2);
  EXPECT_THAT(first, ::testing::HasSubstr(
                         "format=yuv420p,ass=filename=s0_c0_v0_svx.ass:fontsdir=fonts,tpad="));
  EXPECT_THAT(first, ::testing::HasSubstr(
                         "format=yuv420p,ass=filename=s1_c0_vx_sv0.ass:fontsdir=fonts,tpad="));
  std::string last = parts_of(out / "0006.mp4").at(2);
  EXPECT_THAT(last, ::testing::HasSubstr(
                        "format=yuv420p,tpad=stop=0:stop_mode=clone,trim=end_frame=0[v0]"));
  EXPECT_THAT(last, ::testing::HasSubstr("ass=filename=s1_c0_vx_sv1.ass:fontsdir=fonts,tpad="));

  EXPECT_EQ(overlay_folders_left(), std::vector<std::string>{});
  // The empty stand-in outputs cannot be probed: their records carry no duration.
  for (const auto& r : result->records) EXPECT_EQ(r.total_duration_sec, std::nullopt);
  EXPECT_THAT(generate_result_to_json(*result),
              ::testing::HasSubstr("\"total_duration_sec\":null"));
}

TEST_F(GenerationRunTest, TheRunHandsItsScaleModeMusicAndPosterToEveryRender) {
  // A wide silent clip in a narrower frame: "fit" would bar it above and below, "cover" fills
  // the frame; the only sound is the music's.
  auto wide = testing::make_clip(
      dir_ / "wide.mp4", {.audio = false, .width = 192, .height = 64, .duration_secs = 0.5});
  auto music = testing::make_clip(dir_ / "music.m4a", {.video = false, .duration_secs = 2});
  auto poster = testing::make_image(dir_ / "poster.jpg", 64, 64);
  GenerateConfig c =
      config({Section{"s", "S", {clip(wide.string()), clip(wide.string())}, {}}}, "{index}");
  c.scale_mode = ScaleMode::cover;
  c.thumbnail_path = poster.string();
  AudioSettings audio;
  audio.music_path = music.string();
  audio.music_volume = 100;
  audio.original_volume = 100;
  audio.music_behavior = MusicBehavior::loop;
  audio.fade_out = false;
  c.audio_settings = audio;
  auto result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->total_generated, 2u) << (result->errors.empty() ? "" : result->errors[0]);
  for (const auto& r : result->records) {
    SCOPED_TRACE(r.filename);
    EXPECT_GT(top_rows_luma(r.filepath), 40.0);                     // no bars
    EXPECT_GT(testing::mean_volume_db(r.filepath, 0, 0.5), -40.0);  // the music's tone
    auto pic = testing::stream_entries(r.filepath, "v:1");
    EXPECT_EQ(pic["codec_name"], "mjpeg");
    EXPECT_EQ(pic["DISPOSITION:attached_pic"], "1");
  }
}

// Where a clip's sound begins is learnt by each run: a clip replaced at the same path between
// two runs (its sound first late, then early) is lined up anew, its beep with its flash.
TEST_F(GenerationRunTest, AClipReplacedBetweenTwoRunsIsLinedUpAnew) {
  const fs::path clip_path = dir_ / "c.mp4";
  for (double late : {0.2, -0.2}) {
    SCOPED_TRACE(late);
    testing::make_counting_clip(clip_path,
                                {.duration_secs = 1.0, .mark_secs = 0.5, .sound_late_secs = late});
    GenerateConfig c = config({Section{"s", "S", {clip(clip_path.string())}, {}}}, "{index}");
    c.output_dir = (dir_ / ("out" + std::to_string(late))).string();
    c.target_width = c.target_height = 64;  // the clip's own size, for its marks
    auto result = run(c);
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_EQ(result->records.size(), 1u) << (result->errors.empty() ? "" : result->errors[0]);
    const fs::path out = result->records[0].filepath;
    auto marks = testing::frame_marks(out);
    auto flash = std::find_if(marks.begin(), marks.end(), [](const auto& m) { return m.marked; });
    ASSERT_NE(flash, marks.end());
    std::vector<float> sound = testing::mono_samples(out);
    auto beep =
        std::find_if(sound.begin(), sound.end(), [](float v) { return std::fabs(v) > 0.1f; });
    ASSERT_NE(beep, sound.end());
    EXPECT_NEAR((beep - sound.begin()) / 44100.0, (flash - marks.begin()) / 30.0, 0.002);
  }
}

}  // namespace
}  // namespace morvale
