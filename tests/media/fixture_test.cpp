// The shared clip maker is the ground every media test stands on; check what it makes.
#include <gtest/gtest.h>

#include "support/fixtures.hpp"

namespace morvale::testing {
namespace {

// A plain substring test, so the expected fragments must match ffprobe's JSON spacing exactly, as
// in "\"width\": 320".
bool has(const std::string& report, const std::string& needle) {
  return report.find(needle) != std::string::npos;
}

// Both streams are present unless switched off. A rational rate such as 30000/1001 comes back
// unchanged as avg_frame_rate, and a sound-only file keeps the rate and channel count asked for.
TEST(Fixtures, MakeClipGivesTheRequestedStreams) {
  TempDir dir;
  auto both = ffprobe_report(
      make_clip(dir / "both.mp4", {.width = 320, .height = 240, .fps = "30000/1001"}));
  EXPECT_TRUE(has(both, "\"codec_type\": \"video\""));
  EXPECT_TRUE(has(both, "\"codec_type\": \"audio\""));
  EXPECT_TRUE(has(both, "\"width\": 320"));
  EXPECT_TRUE(has(both, "\"avg_frame_rate\": \"30000/1001\""));

  auto silent = ffprobe_report(make_clip(dir / "silent.mp4", {.audio = false}));
  EXPECT_TRUE(has(silent, "\"codec_type\": \"video\""));
  EXPECT_FALSE(has(silent, "\"codec_type\": \"audio\""));

  auto sound = ffprobe_report(
      make_clip(dir / "sound.wav", {.video = false, .sample_rate = 48000, .channels = 1}));
  EXPECT_FALSE(has(sound, "\"codec_type\": \"video\""));
  EXPECT_TRUE(has(sound, "\"sample_rate\": \"48000\""));
  EXPECT_TRUE(has(sound, "\"channels\": 1"));
}

// Leaving the scope removes the folder with everything in it, nested folders included; a test that
// leaked its files would fail the final check.
TEST(Fixtures, TempDirIsRemovedWithItsContent) {
  std::filesystem::path kept;
  {
    TempDir dir;
    kept = dir.path();
    std::filesystem::create_directories(dir / "a/b");
    write_file(dir / "a/b/c.txt", "x");
    EXPECT_TRUE(std::filesystem::is_directory(kept));
  }
  EXPECT_FALSE(std::filesystem::exists(kept));
}

}  // namespace
}  // namespace morvale::testing
