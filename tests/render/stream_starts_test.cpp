// Reading where a clip's picture and sound begin from ffmpeg's report, and the sound's delay.
#include "ffmpeg/stream_starts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>

#include "support/fixtures.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
constexpr std::nullopt_t none = std::nullopt;

TEST(StreamStarts, ReadsTheFirstReportOfEachStream) {
  struct Case {
    const char* name;
    std::string log;
    std::optional<double> picture, sound;
  };
  const std::string picture0 =
      "[Parsed_showinfo_0 @ 0x55a7] n:   0 pts:    358 pts_time:0.0233073 pos:     1248 "
      "fmt:yuv420p\n";
  const std::string picture1 = "[Parsed_showinfo_0 @ 0x55a7] n:   1 pts:    870 pts_time:0.05664\n";
  const std::string sound0 =
      "[Parsed_ashowinfo_1 @ 0x55a8] n:0 pts:2293 pts_time:0.0519955 pos:722\n";
  const std::string sound1 = "[Parsed_ashowinfo_1 @ 0x55a8] n:1 pts:3317 pts_time:0.0752 pos:766\n";
  const Case cases[] = {
      {"both, sound first", "Stream mapping:\n" + sound0 + sound1 + picture0 + picture1, 0.0233073,
       0.0519955},
      {"after a progress line",
       "frame=    1 fps=0.0 q=-0.0 size=N/A time=00:00:00.06 bitrate=N/A speed=0.278x    " +
           picture0 + sound0,
       0.0233073, 0.0519955},
      {"set-up lines carry no time",
       "[Parsed_showinfo_0 @ 0x55a7] config in time_base: 1/15360, frame_rate: 30/1\n" + picture1,
       0.05664, none},
      {"no sound reported", picture0, 0.0233073, none},
      {"nothing decoded", "Error opening input files: Invalid data found\n", none, none},
      {"not a number", "[Parsed_showinfo_0 @ 0x1] n: 0 pts: 0 pts_time:nan\n", none, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StreamStarts starts = parse_stream_starts(c.log);
    EXPECT_EQ(starts.picture_secs, c.picture);
    EXPECT_EQ(starts.sound_secs, c.sound);
  }
}

TEST(StreamStarts, SoundDelayInSamples) {
  struct Case {
    std::optional<double> picture, sound;
    std::int64_t samples;
  };
  const Case cases[] = {
      {0.0, 0.0519955, 2293},   // a sound that begins late
      {0.0233073, 0.0, -1028},  // a trim start between frames: the picture comes later
      {0.076, 0.076, 0},        // together
      {none, 0.05, 0},          // nothing to line up with
      {0.0, none, 0},          {0.0, 1e300, 0},  // no real clip's
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    EXPECT_EQ(sound_delay_samples({c.picture, c.sound}), c.samples);
  }
}

// A run that never delivers (a stalled network mount, say) ends at its limit, and one under way
// ends at a cancel, each with a failure and no child left: neither answers a guess.
TEST(StreamStarts, ARunThatHangsEndsAtItsLimitOrAtACancel) {
  testing::TempDir dir;
  // It reports a frame, then never ends (for the test's sake: for a minute).
  auto tool = testing::write_script(
      dir / "ffmpeg",
      "echo '[Parsed_showinfo_0 @ 0x1] n:   0 pts:    0 pts_time:0.02' >&2\n"
      "echo '[Parsed_ashowinfo_0 @ 0x1] n:   0 pts:    0 pts_time:0.02' >&2\nexec sleep 60\n");
  ConcatSegment segment;
  segment.path = testing::make_clip(dir / "a.mp4", {.duration_secs = 0.3}).string();
  segment.has_audio = true;
  struct Case {
    const char* name;
    std::chrono::milliseconds limit;
    bool cancel;
    std::string text;
  };
  const Case cases[] = {
      {"at its limit", std::chrono::milliseconds(300), false,
       "Could not find where the sound of " + segment.path +
           " begins: ffmpeg timed out after 300 ms"},
      {"at a cancel", kProbeTimeLimit, true, "Generation cancelled"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::atomic<bool> cancel{false};
    std::thread canceller([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      if (c.cancel) cancel = true;
    });
    auto starts = probe_stream_starts(tool, segment, &cancel, c.limit);
    canceller.join();
    EXPECT_EQ(testing::error_of(starts), c.text);
    EXPECT_EQ(testing::error_of(measure_sound_delay(tool, segment, &cancel, c.limit)), c.text);
    EXPECT_EQ(testing::child_pids(), std::vector<int>{});
  }
}

// A run that fails says why: where the clip could not be decoded from its trim start on, that
// the clip could not be read there, with the line naming it ahead of the last ones.
TEST(StreamStarts, AFailedRunSaysWhetherTheClipCouldNotBeReadThere) {
  testing::TempDir dir;
  ConcatSegment segment{2.5, 4.0, (dir / "a.mp4").string(), none, 1.5, true};
  testing::write_file(segment.path, "");
  const std::string cause = "Could not find where the sound of " + segment.path + " begins: ";
  struct Case {
    const char* name;
    std::string body;
    std::string text;
  };
  const Case cases[] = {
      {"damaged where it is trimmed",
       "echo '" + segment.path +
           ": Invalid data found when processing input' >&2\n"
           "i=1; while [ $i -le 10 ]; do echo \"line $i\" >&2; i=$((i+1)); done\n"
           "echo 'Error while decoding stream #0:1: Invalid data found when processing input' >&2\n"
           "echo 'Output file is empty, nothing was encoded' >&2\nexit 69\n",
       cause + "the clip could not be read at 2.500 s: ffmpeg failed (exit 69):\n" + segment.path +
           ": Invalid data found when processing input\nline 3\nline 4\nline 5\nline 6\nline "
           "7\nline 8\nline 9\nline 10\nError while decoding stream #0:1: Invalid data found when "
           "processing input\nOutput file is empty, nothing was encoded"},
      {"failing for another cause", "echo 'Unknown encoder' >&2\nexit 1\n",
       cause + "ffmpeg failed (exit 1):\nUnknown encoder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto tool = testing::write_script(dir / "ffmpeg", c.body);
    EXPECT_EQ(testing::error_of(probe_stream_starts(tool, segment, nullptr)), c.text);
  }
}

// Each stream's start comes from a run that reads that stream alone: a picture run never waits
// for a sound that begins late, nor holds the frames before it.
TEST(StreamStarts, EachStreamIsReadByARunOfItsOwn) {
  testing::TempDir dir;
  auto log = dir / "runs.log";
  auto tool = testing::write_script(
      dir / "ffmpeg", "echo \"$*\" >> '" + log.string() +
                          "'\n"
                          "case \"$*\" in *ashowinfo*) echo '[Parsed_ashowinfo_0 @ 0x1] n:0 "
                          "pts:0 pts_time:0.5' >&2;; *showinfo*) echo '[Parsed_showinfo_0 @ "
                          "0x1] n:0 pts:0 pts_time:0.25' >&2;; esac\n");
  ConcatSegment segment{1.5, 4.0, (dir / "a.mp4").string(), none, 2.5, true};
  testing::write_file(segment.path, "");
  auto delay = measure_sound_delay(tool, segment, nullptr);
  ASSERT_TRUE(delay.ok()) << delay.error();
  EXPECT_EQ(*delay, 11025);
  std::vector<std::string> runs;
  std::istringstream lines(testing::read_file(log));
  for (std::string line; std::getline(lines, line);) runs.push_back(line);
  std::sort(runs.begin(), runs.end());
  const std::string input =
      "-hide_banner -nostdin -nostats -threads 1 -ss 1.500 -t 2.500 -i " + segment.path;
  EXPECT_EQ(runs, (std::vector<std::string>{
                      input + " -filter_complex [0:a]ashowinfo[f] -map [f] -frames:a 1 -f null -",
                      input + " -filter_complex [0:v]showinfo[f] -map [f] -frames:v 1 -f null -"}));

  // A clip without sound runs nothing.
  segment.has_audio = false;
  fs::remove(log);
  EXPECT_EQ(measure_sound_delay(tool, segment, nullptr).value(), 0);
  EXPECT_FALSE(fs::exists(log));
}

}  // namespace
}  // namespace morvale
