// Music looped under clips longer than itself, rendered with the real tools: each pass starts at
// a whole multiple of the music's length, with no silence and no change of level at the seams,
// whatever the music's format.
#include "ffmpeg/music_loop.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "ffmpeg/output_placement.hpp"
#include "ffmpeg/render_job.hpp"
#include "platform/process.hpp"
#include "support/fixtures.hpp"
#include "support/media_checks.hpp"
#include "support/output_slot.hpp"
#include "support/render_limit.hpp"
#include "support/sweep.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr double kMusicSecs = 2.5;
constexpr std::size_t kRate = 44100;
const std::size_t kPeriod = static_cast<std::size_t>(kMusicSecs * kRate);
constexpr std::size_t kMarker = kRate / 10;  // the sweep's first 100 ms, unlike any later part

// A 2.5 s sweep from 200 Hz up at a steady level: every stretch of it is unlike every other, so
// where a pass begins shows to the sample.
fs::path make_sweep(const fs::path& path, const std::vector<std::string>& codec) {
  std::vector<std::string> argv{
      "ffmpeg", "-hide_banner", "-loglevel",
      "error",  "-y",           "-f",
      "lavfi",  "-i",           "aevalsrc=0.5*sin(2*PI*(200*t+300*t*t)):s=44100:d=2.5"};
  argv.insert(argv.end(), codec.begin(), codec.end());
  argv.push_back(path.string());
  auto made = platform::run_to_completion(argv);
  if (!made || !made->status.success())
    throw std::runtime_error("could not make " + path.string() + ": " + (made ? made->err : ""));
  return path;
}

TEST(MusicLoop, EveryPassStartsAtAMultipleOfTheMusicsLengthWithoutAGap) {
  struct Case {
    const char* file;
    std::vector<std::string> codec;
    // Raw AAC, or MP3 without its encoder's header, says nowhere where its sound begins and
    // ends: its passes are as long as the sound its decoder gives, without the encoder's silent
    // start and end.
    bool bare = false;
  };
  const Case cases[] = {
      {"sweep.m4a", {"-c:a", "aac", "-b:a", "192k"}},
      {"sweep.aac", {"-c:a", "aac", "-b:a", "192k"}, true},
      {"sweep.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}},
      {"sweep-without-header.mp3",
       {"-c:a", "libmp3lame", "-b:a", "192k", "-write_xing", "0"},
       true},
      {"sweep.opus", {"-ar", "48000", "-c:a", "libopus", "-b:a", "160k"}},
  };
  TempDir dir;
  // 13.5 s of silent clips: the music plays alone, five and a bit passes.
  std::vector<PickClip> picks;
  for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) {
    auto clip = testing::make_clip(dir / name, {.audio = false, .duration_secs = 4.5});
    picks.push_back({std::nullopt, std::nullopt, clip.string(), std::nullopt});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    fs::path music = make_sweep(dir / c.file, c.codec);
    CombinationJobInputs job;
    job.picks = picks;
    job.output_path = dir / (std::string(c.file) + ".mp4");
    auto slot = testing::output_slot_of(job.output_path);
    ASSERT_TRUE(slot.ok()) << slot.error();
    job.output_slot = std::move(slot).value();
    job.target_width = 64;
    job.target_height = 64;
    job.ffmpeg_path = "ffmpeg";
    job.ffprobe_path = "ffprobe";
    job.cancel_flag = std::make_shared<std::atomic<bool>>(false);
    job.audio_settings = AudioSettings{music.string(), 100, 100, false, MusicBehavior::loop};
    auto done = testing::within_render_limit(
        c.file,
        [&]() -> Result<RenderedFile> {
          auto rendered = render_to_scratch(job);
          if (!rendered) return std::move(rendered).take_error();
          return put_in_place(job, *rendered);
        },
        job.cancel_flag.get());
    ASSERT_TRUE(done.ok()) << done.error();

    const std::vector<float> rendered = testing::mono_samples(job.output_path);
    ASSERT_GE(rendered.size(), kRate * 13);
    for (std::size_t k = 0; k * kPeriod + kMarker <= rendered.size(); ++k) {
      SCOPED_TRACE("pass " + std::to_string(k));
      const std::size_t expected = k * kPeriod;
      // Such a file's own length is found to within a sample, which each pass may add.
      EXPECT_NEAR(static_cast<double>(testing::best_match(
                      rendered, testing::sweep_start(kRate, kMarker), expected, kRate * 7 / 100)),
                  static_cast<double>(expected), c.bare ? 1.0 + static_cast<double>(k) : 1.0);
      if (k == 0) continue;
      // The sound on both sides of the seam at one level.
      EXPECT_NEAR(testing::rms_db(rendered, expected - kRate / 50, kRate / 100),
                  testing::rms_db(rendered, expected + kRate / 100, kRate / 100), 1.0);
    }
    // No silence over 1 ms anywhere the music plays (the last 50 ms hold the encoder's end).
    EXPECT_LE(testing::longest_quiet(rendered, rendered.size() - kRate / 20), kRate / 1000);
  }
}

// Where an MP4's sound ends is its stream's start and duration; other containers say nothing
// the decoder does not already keep to.
TEST(MusicLoop, OnlyAnMp4StatesWhereItsSoundEnds) {
  struct Case {
    const char* name;
    const char* report;
    std::optional<double> end;
  };
  const Case cases[] = {
      {"an m4a",
       R"({"streams":[{"codec_type":"audio","start_time":"0.000000","duration":"2.500000"}],
           "format":{"format_name":"mov,mp4,m4a,3gp,3g2,mj2","duration":"2.500000"}})",
       2.5},
      {"an mp4 whose sound starts late",
       R"({"streams":[{"codec_type":"audio","start_time":"0.100000","duration":"2.000000"}],
           "format":{"format_name":"mov,mp4,m4a,3gp,3g2,mj2","duration":"2.100000"}})",
       2.1},
      {"an mp4 without a sound duration",
       R"({"streams":[{"codec_type":"audio"}],"format":{"format_name":"mov,mp4,m4a"}})",
       std::nullopt},
      {"raw AAC, whose length is a guess",
       R"({"streams":[{"codec_type":"audio","duration":"2.507761"}],
           "format":{"format_name":"aac","duration":"2.507761"}})",
       std::nullopt},
      {"an mp3",
       R"({"streams":[{"codec_type":"audio","start_time":"0.025057","duration":"2.533878"}],
           "format":{"format_name":"mp3","duration":"2.533878"}})",
       std::nullopt},
      {"not a report", "not json", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(stated_sound_end(c.report), c.end);
  }
}

}  // namespace
}  // namespace morvale
