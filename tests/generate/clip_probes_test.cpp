// What a run learns about its clips: kept per file and trim, learnt again when it failed.
#include "commands/generate/clip_probes.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "ffmpeg/stream_starts.hpp"
#include "support/fixtures.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
constexpr std::nullopt_t none = std::nullopt;

// The first sound-start run of the clip fails or hangs past the limit; every later one
// reports the picture at 0.25 s and the sound at 0.5 s. The failure is answered once and not
// kept; the measured delay is kept.
TEST(ClipProbes, ASoundStartThatCouldNotBeLearntIsLearntAgain) {
  struct Case {
    const char* name;
    std::string first_run;
    std::string error_cause;
  };
  const Case cases[] = {
      {"the run fails", "echo 'no such codec' >&2; exit 1",
       "ffmpeg failed (exit 1):\nno such codec"},
      {"the run reaches its limit", "exec sleep 60", "ffmpeg timed out after 3 seconds"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const fs::path log = dir / "runs.log";
    auto tool = testing::write_script(
        dir / "ffmpeg",
        "echo run >> '" + log.string() + "'\n[ -e '" + (dir / "once").string() + "' ] || { : > '" +
            (dir / "once").string() + "'; " + c.first_run +
            "; }\n"
            "case \"$*\" in *ashowinfo*) echo '[Parsed_ashowinfo_0 @ 0x1] n:0 pts:0 "
            "pts_time:0.5' >&2;; *) echo '[Parsed_showinfo_0 @ 0x1] n:0 pts:0 "
            "pts_time:0.25' >&2;; esac\n");
    ConcatSegment segment{none, none, testing::write_file(dir / "a.mp4", "a").string(),
                          none, 1,    true};
    ClipProbes probes("ffprobe", tool, nullptr, std::chrono::seconds(3));
    auto failed = probes.sound_delay(segment);
    EXPECT_EQ(testing::error_of(failed),
              "Could not find where the sound of " + segment.path + " begins: " + c.error_cause);
    auto learnt = probes.sound_delay(segment);
    ASSERT_TRUE(learnt.ok()) << learnt.error();
    EXPECT_EQ(*learnt, 11025);
    EXPECT_EQ(probes.sound_delay(segment).value(), 11025);
    EXPECT_EQ(testing::read_file(log), "run\nrun\nrun\nrun\n");  // two runs each time it was learnt
  }
}

// A clip whose probe hangs (a stalled network folder, a stream that never delivers) does not
// hold a cancelled run for the probe's whole time limit: the probe is killed at the cancel.
TEST(ClipProbes, AProbeStopsWhenTheRunIsCancelled) {
  testing::TempDir dir;
  const fs::path pid_file = dir / "ffprobe.pid";
  auto tool = testing::write_script(dir / "ffprobe",
                                    "echo $$ > '" + pid_file.string() + "'\nexec sleep 60\n");
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  ClipProbes probes(tool, "ffmpeg", cancel);
  std::thread canceller([&] {
    while (!fs::exists(pid_file) || fs::file_size(pid_file) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    *cancel = true;
  });
  auto probed = probes.get(testing::write_file(dir / "a.mp4", "a").string());
  canceller.join();
  EXPECT_EQ(testing::error_of(probed), "Generation cancelled");
  const pid_t pid = std::stoi(testing::read_file(pid_file));
  EXPECT_NE(::kill(pid, 0), 0) << "the stand-in ffprobe still runs";
}

// A clip replaced at its path, and the same clip under another trim, are learnt anew, each
// as a run of its own would learn it.
TEST(ClipProbes, SoundStartsAreKeptPerFileAndTrim) {
  testing::TempDir dir;
  const fs::path clip = dir / "c.mp4";
  testing::make_counting_clip(clip, {.duration_secs = 1.0, .sound_late_secs = 0.1});
  ClipProbes probes("ffprobe", "ffmpeg");
  ConcatSegment whole{none, none, clip.string(), none, 1.0, true};
  ConcatSegment trimmed{0.2, none, clip.string(), none, 0.8, true};
  auto afresh = [](const ConcatSegment& s) {
    return measure_sound_delay("ffmpeg", s, nullptr).value();
  };
  const std::int64_t late = probes.sound_delay(whole).value();
  EXPECT_GT(late, 0);
  EXPECT_EQ(late, afresh(whole));
  EXPECT_EQ(probes.sound_delay(trimmed).value(), afresh(trimmed));
  EXPECT_NE(afresh(trimmed), late);
  testing::make_counting_clip(clip, {.duration_secs = 1.0, .sound_late_secs = -0.1});
  const std::int64_t early = probes.sound_delay(whole).value();
  EXPECT_LT(early, 0);
  EXPECT_EQ(early, afresh(whole));
}

}  // namespace
}  // namespace morvale
