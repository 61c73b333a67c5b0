// Real renders of tiny generated clips, and the failure paths of the render with stand-in tools.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

#include "ffmpeg/media_tools.hpp"
#include "ffmpeg/output_placement.hpp"
#include "ffmpeg/render_graph.hpp"
#include "ffmpeg/render_job.hpp"
#include "ffmpeg/stream_starts.hpp"
#include "platform/process.hpp"
#include "platform/scratch.hpp"
#include "support/blocking.hpp"
#include "support/fixtures.hpp"
#include "support/media_checks.hpp"
#include "support/other_user.hpp"
#include "support/output_slot.hpp"
#include "support/readonly.hpp"
#include "support/render_limit.hpp"
#include "support/small_disk.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
constexpr std::nullopt_t none = std::nullopt;
const fs::path kFfmpeg = "ffmpeg";
const fs::path kFfprobe = "ffprobe";

// A job's inputs for a render into output with the given tool: 64 x 64, fit, no music, its own
// cancel flag, its slot made as the run makes it.
CombinationJobInputs job_into(const fs::path& output, const fs::path& ffmpeg) {
  CombinationJobInputs job;
  job.output_path = output;
  auto slot = testing::output_slot_of(output);
  if (slot)
    job.output_slot = std::move(slot).value();
  else
    ADD_FAILURE() << slot.error();
  job.target_width = 64;
  job.target_height = 64;
  job.ffmpeg_path = ffmpeg;
  job.ffprobe_path = kFfprobe;
  job.cancel_flag = std::make_shared<std::atomic<bool>>(false);
  return job;
}

CombinationJobInputs job_into(const fs::path& output, const fs::path& ffmpeg,
                              const fs::path& clip) {
  CombinationJobInputs job = job_into(output, ffmpeg);
  job.picks = {{none, none, clip.string(), none}};
  return job;
}

// The render of the segments as a job does it: into a scratch file made in the job's slot, which
// then takes the output's place. A failed render leaves the output as it was and removes its
// scratch file.
Result<RenderedFile> render_and_place(const CombinationJobInputs& job,
                                      const std::vector<ConcatSegment>& segments) {
  auto scratch = create_render_scratch(job.output_slot);
  if (!scratch) return std::move(scratch).take_error();
  if (Status done = concat_clips(job, segments, scratch->file); !done) return fail(done.error());
  return move_into_place(*scratch, job.ffprobe_path, job.output_path);
}

// The real ffmpeg's render of the segments, each sound lined up with its picture as a job
// does, put in place at out, under the tests' limit.
Status real_render(const std::string& what, const std::vector<ConcatSegment>& segments,
                   const fs::path& out, std::uint32_t width, std::uint32_t height, ScaleMode mode,
                   const std::optional<AudioSettings>& audio = std::nullopt,
                   std::shared_ptr<std::atomic<bool>> cancel_flag = nullptr) {
  CombinationJobInputs job = job_into(out, kFfmpeg);
  job.target_width = width;
  job.target_height = height;
  job.scale_mode = mode;
  job.audio_settings = audio;
  job.cancel_flag = std::move(cancel_flag);
  return testing::within_render_limit(
      what,
      [&]() -> Status {
        auto lined_up = with_sound_delays(
            [&](const ConcatSegment& s) {
              return measure_sound_delay(kFfmpeg, s, job.cancel_flag.get());
            },
            segments);
        if (!lined_up) return fail(lined_up.error());
        auto placed = render_and_place(job, *lined_up);
        return placed ? success() : fail(placed.error());
      },
      job.cancel_flag.get());
}

// A whole job as the run does it: the render into a scratch file, then the move into place.
Result<RenderedFile> run_job(const CombinationJobInputs& job) {
  auto rendered = render_to_scratch(job);
  if (!rendered) return std::move(rendered).take_error();
  return put_in_place(job, *rendered);
}

// A whole job with the real tools, under the tests' limit.
Result<RenderedFile> real_job(const std::string& what, const CombinationJobInputs& job) {
  return testing::within_render_limit(
      what, [&] { return run_job(job); }, job.cancel_flag.get());
}

// The job, cancelled as a user would mid-way: its flag is set once begun() holds (looked at every
// 20 ms, for a minute at most).
Result<RenderedFile> cancelled_once(const std::string& what, const CombinationJobInputs& job,
                                    const std::function<bool()>& begun) {
  std::thread canceller([&] {
    for (int i = 0; i < 3000 && !begun(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    job.cancel_flag->store(true);
  });
  auto done = real_job(what, job);
  canceller.join();
  return done;
}

// A cancelled re-render leaves the earlier file as it was, nothing beside it and no child.
void expect_cancelled_keeping(const Result<RenderedFile>& done, const fs::path& out,
                              const std::string& earlier) {
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "Generation cancelled");
  EXPECT_EQ(testing::read_file(out), earlier);
  EXPECT_EQ(testing::names_in(out.parent_path()), std::vector<std::string>{out.filename()});
  EXPECT_EQ(testing::child_pids(), std::vector<int>{});
}

double number(const std::map<std::string, std::string>& entries, const std::string& key) {
  return std::stod(entries.at(key));
}

// A stand-in ffmpeg: the body runs with "$last" set to the last argument (the output path).
// The short runs that look where a clip's streams begin decode nothing, which leaves the sound
// where it starts.
fs::path fake_ffmpeg(const TempDir& dir, const std::string& body) {
  return testing::write_script(
      dir / "fake-ffmpeg",
      "case \"$*\" in *showinfo*) exit 0;; esac\nfor a; do last=$a; done\n" + body);
}

struct RenderCase {
  ScaleMode mode;
  std::uint32_t width, height;
};

class RealRender : public ::testing::TestWithParam<RenderCase> {};

TEST_P(RealRender, MixedClipsMeetTheTargetFormat) {
  TempDir dir;
  // 4:3 at 29.97 fps with sound, a vertical clip without sound, a small 16:9 one with sound.
  auto a = testing::make_clip(
      dir / "a.mp4", {.width = 320, .height = 240, .fps = "30000/1001", .duration_secs = 1});
  auto b = testing::make_clip(dir / "b.mp4",
                              {.audio = false, .width = 1080, .height = 1920, .duration_secs = 1});
  auto c = testing::make_clip(dir / "c.mov", {.width = 256, .height = 144, .duration_secs = 1});
  std::vector<PickClip> picks{
      {none, none, a.string(), none}, {none, none, b.string(), none}, {0.2, 0.9, c.string(), none}};
  auto segments = probe_segments(kFfprobe, picks);
  ASSERT_EQ(segments.size(), 3u);
  EXPECT_FALSE(segments[1].has_audio);
  EXPECT_DOUBLE_EQ(segments[2].duration_secs, 0.9 - 0.2);
  const double planned = planned_length(segments);

  const RenderCase& rc = GetParam();
  fs::path out = dir / "sub" / "out.mp4";  // the folder is made when the output folder is opened
  Status done = real_render("three mixed clips", segments, out, rc.width, rc.height, rc.mode);
  ASSERT_TRUE(done.ok()) << done.error();

  auto video = testing::stream_entries(out, "v:0");
  EXPECT_EQ(video.at("codec_name"), "h264");
  EXPECT_EQ(video.at("width"), std::to_string(rc.width));
  EXPECT_EQ(video.at("height"), std::to_string(rc.height));
  EXPECT_EQ(video.at("r_frame_rate"), "30/1");
  EXPECT_EQ(video.at("sample_aspect_ratio"), "1:1");
  EXPECT_EQ(video.at("pix_fmt"), "yuv420p");
  // Each clip's picture is rounded to whole frames of the 30 fps output: one frame per clip.
  EXPECT_NEAR(number(video, "duration"), planned, segments.size() / 30.0 + 1e-9);
  auto audio = testing::stream_entries(out, "a:0");
  EXPECT_EQ(audio.at("codec_name"), "aac");
  EXPECT_EQ(audio.at("sample_rate"), "44100");
  EXPECT_EQ(audio.at("channels"), "2");
}

INSTANTIATE_TEST_SUITE_P(Modes, RealRender,
                         ::testing::Values(RenderCase{ScaleMode::fit, 320, 180},
                                           RenderCase{ScaleMode::cover, 180, 320}));

// Music against a silent 3 s picture: what each behaviour leaves in the last second.
TEST(RealRender, MusicBehaviours) {
  TempDir dir;
  auto clip = testing::make_clip(dir / "silent.mp4", {.audio = false, .duration_secs = 3});
  auto song = testing::make_clip(dir / "song.m4a", {.video = false, .duration_secs = 1});
  auto segments = probe_segments(kFfprobe, {{none, none, clip.string(), none}});

  auto render = [&](MusicBehavior behavior) {
    fs::path out = dir / ("music-" + std::to_string(static_cast<int>(behavior)) + ".mp4");
    AudioSettings audio{song.string(), 100, 100, false, behavior};
    Status done =
        real_render(out.filename().string(), segments, out, 160, 120, ScaleMode::fit, audio);
    EXPECT_TRUE(done.ok()) << done.error();
    return out;
  };
  fs::path looped = render(MusicBehavior::loop);
  fs::path once = render(MusicBehavior::play_once);
  fs::path trimmed = render(MusicBehavior::trim);

  // Loop: the song repeats to the end of the clips' sound.
  EXPECT_GT(testing::mean_volume_db(looped, 2.1, 0.8), -40.0);
  EXPECT_NEAR(number(testing::stream_entries(looped, "a:0"), "duration"), 3.0, 0.1);
  // Play once: the song ends after 1 s and the (silent) clips' sound carries on alone.
  EXPECT_LT(testing::mean_volume_db(once, 2.1, 0.8), -80.0);
  EXPECT_NEAR(number(testing::stream_entries(once, "a:0"), "duration"), 3.0, 0.1);
  // Trim: the mix ends with the shorter song; the picture keeps its length.
  EXPECT_LT(number(testing::stream_entries(trimmed, "a:0"), "duration"), 1.5);
  EXPECT_NEAR(number(testing::stream_entries(trimmed, "v:0"), "duration"), 3.0, 1.0 / 30 + 1e-9);
}

// A clip tone and a music tone of different pitch, each measured on its own band in the output
// against the same band of its source: each sits at its own set volume, whatever the other does.
TEST(RealRender, EachSoundPlaysAtItsSetVolume) {
  constexpr int kClipHz = 300, kMusicHz = 3000;
  struct Case {
    const char* name;
    std::uint32_t clip_volume, music_volume;
    MusicBehavior behavior;
    double music_secs;
    double start, length;  // the window measured
    bool music_heard;      // the music still plays in the window
  };
  const Case cases[] = {
      {"both unchanged", 100, 100, MusicBehavior::loop, 3, 0.5, 1.5, true},
      {"the page's defaults", 70, 30, MusicBehavior::loop, 3, 0.5, 1.5, true},
      {"music silenced", 100, 0, MusicBehavior::loop, 3, 0.5, 1.5, false},
      {"play once, with the music", 80, 50, MusicBehavior::play_once, 1, 0.2, 0.6, true},
      {"play once, after the music", 80, 50, MusicBehavior::play_once, 1, 1.5, 1.0, false},
  };
  TempDir dir;
  auto clip = testing::make_clip(dir / "clip.mp4", {.duration_secs = 3, .tone_hz = kClipHz});
  auto segments = probe_segments(kFfprobe, {{none, none, clip.string(), none}});
  auto gain_db = [](std::uint32_t percent) { return 20 * std::log10(percent / 100.0); };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto song = testing::make_clip(
        dir / "song.m4a", {.video = false, .duration_secs = c.music_secs, .tone_hz = kMusicHz});
    fs::path out = dir / "out.mp4";
    AudioSettings audio{song.string(), c.music_volume, c.clip_volume, false, c.behavior};
    Status done = real_render(c.name, segments, out, 160, 120, ScaleMode::fit, audio);
    ASSERT_TRUE(done.ok()) << done.error();

    const double clip_source = testing::band_volume_db(clip, c.start, c.length, kClipHz);
    EXPECT_NEAR(testing::band_volume_db(out, c.start, c.length, kClipHz),
                clip_source + gain_db(c.clip_volume), 0.5);
    const double music_source = testing::band_volume_db(song, 0.2, 0.6, kMusicHz);
    const double music_out = testing::band_volume_db(out, c.start, c.length, kMusicHz);
    if (c.music_heard) {
      EXPECT_NEAR(music_out, music_source + gain_db(c.music_volume), 0.5);
    } else {
      EXPECT_LT(music_out, music_source - 40);
    }
  }
}

// The number of the source frame that output frame k of a segment shows, when the segment's
// picture starts with source frame `first`, runs at `fps` and ends with frame `last`: 30 fps
// frames map one to one, others as the nearest output frame takes them, the latest winning.
int shown_frame(std::uint64_t k, int first, int last, double fps) {
  int j = 0;
  while (std::floor((j + 1) * 30.0 / fps + 0.5) <= static_cast<double>(k)) ++j;
  return std::min(first + j, last);
}

// A clip tone peaking at -3.8 dBFS under a music tone peaking at -1.3 dBFS, both at 100 %:
// their sum would pass full scale, and the render holds it under.
TEST(RealRender, LoudSoundsTogetherDoNotClip) {
  TempDir dir;
  auto clip = testing::make_clip(dir / "clip.mp4",
                                 {.duration_secs = 2, .tone_hz = 300, .tone_peak_db = -3.8});
  auto song = testing::make_clip(
      dir / "song.m4a",
      {.video = false, .duration_secs = 2, .tone_hz = 3000, .tone_peak_db = -1.3});
  ASSERT_GT(testing::peak_level_db(clip), -4.3);
  ASSERT_GT(testing::peak_level_db(song), -1.8);
  auto segments = probe_segments(kFfprobe, {{none, none, clip.string(), none}});
  fs::path out = dir / "loud.mp4";
  AudioSettings audio{song.string(), 100, 100, false, MusicBehavior::loop};
  ASSERT_TRUE(real_render("two loud sounds", segments, out, 160, 120, ScaleMode::fit, audio).ok());
  EXPECT_LE(testing::peak_level_db(out), -0.1);
}

// Clips whose every frame shows its own number, each marked once by a flash and a beep that
// starts with it, joined with trims between frames, sound that begins after or before its
// picture and a picture that ends before its clip. Each clip shows its frames from the first
// after its trim on, one output frame each, as many as planned; only a picture that ends early
// holds its last frame. Every beep starts with its flash.
TEST(RealRender, EveryJoinIsCleanAndInSync) {
  struct Clip {
    const char* name;
    testing::CountingClipSpec spec;
    std::optional<double> trim_start, trim_end;
    int first, last;  // the numbers of the clip's first frame after the trim and of its last
  };
  const Clip clips[] = {
      {"whole", {.duration_secs = 1.0, .mark_secs = 0.4}, none, none, 0, 29},
      {"trimmed between frames", {.duration_secs = 3.0, .mark_secs = 1.5}, 0.51, 2.73, 16, 82},
      {"sound begins late",
       {.duration_secs = 1.2, .mark_secs = 0.6, .sound_late_secs = 0.076},
       none,
       none,
       0,
       35},
      {"sound begins early",
       {.duration_secs = 1.0, .mark_secs = 0.6, .sound_late_secs = -0.1},
       none,
       none,
       0,
       26},
      {"picture ends early",
       {.duration_secs = 1.0, .mark_secs = 0.4, .picture_secs = 0.8},
       none,
       none,
       0,
       23},
      {"25 fps trimmed between frames",
       {.fps = "25", .duration_secs = 2.4, .mark_secs = 0.96},
       0.55,
       1.95,
       14,
       48},
      {"whole after them", {.duration_secs = 1.0, .mark_secs = 0.3}, none, none, 0, 29},
  };
  TempDir dir;
  std::vector<PickClip> picks;
  for (std::size_t i = 0; i < std::size(clips); ++i) {
    auto path =
        testing::make_counting_clip(dir / ("c" + std::to_string(i) + ".mp4"), clips[i].spec);
    picks.push_back({clips[i].trim_start, clips[i].trim_end, path.string(), none});
  }
  // The fixtures' streams begin as meant: the late sound is late, the early one early.
  EXPECT_GT(number(testing::stream_entries(picks[2].path, "a:0"), "start_time"), 0.04);
  EXPECT_GT(number(testing::stream_entries(picks[3].path, "v:0"), "start_time"), 0.09);
  auto segments = probe_segments(kFfprobe, picks);

  const std::vector<std::uint64_t> frames = segment_frames(segments);
  std::vector<testing::FrameMark> expected;
  std::vector<std::size_t> flashes;  // the first output frame of each clip's mark
  for (std::size_t i = 0; i < std::size(clips); ++i) {
    const Clip& c = clips[i];
    const double fps = std::stod(c.spec.fps);
    const double picture_from = std::max(0.0, -c.spec.sound_late_secs);
    const int mark = static_cast<int>(std::lround((c.spec.mark_secs - picture_from) * fps));
    for (std::uint64_t k = 0; k < frames[i]; ++k) {
      int number = shown_frame(k, c.first, c.last, fps);
      if (number == mark && (expected.empty() || !expected.back().marked))
        flashes.push_back(expected.size());
      expected.push_back({number, number == mark});
    }
  }
  ASSERT_EQ(flashes.size(), std::size(clips));
  EXPECT_NEAR(expected.size() / 30.0, planned_length(segments), 0.5 / 30);

  // The clips' sound alone, and mixed with a silent song, which takes it through the mix and
  // its limiter.
  auto silence = testing::make_clip(dir / "silence.m4a",
                                    {.video = false, .duration_secs = 2, .tone_peak_db = -200});
  const std::optional<AudioSettings> mixes[] = {
      none, AudioSettings{silence.string(), 100, 100, false, MusicBehavior::loop}};
  for (const auto& audio : mixes) {
    SCOPED_TRACE(audio ? "with music" : "without music");
    fs::path out = dir / "joined.mp4";
    Status done = real_render("seven counting clips", segments, out, 64, 64, ScaleMode::fit, audio);
    ASSERT_TRUE(done.ok()) << done.error();
    // Equal to the plan frame by frame: no frame repeated or lost at a join.
    EXPECT_EQ(testing::frame_marks(out), expected);
    // The sound lasts as long as the picture.
    EXPECT_NEAR(number(testing::stream_entries(out, "a:0"), "duration"),
                number(testing::stream_entries(out, "v:0"), "duration"), 0.002);

    std::vector<float> sound = testing::mono_samples(out);
    for (std::size_t i = 0; i < flashes.size(); ++i) {
      SCOPED_TRACE(clips[i].name);
      const double flash_secs = flashes[i] / 30.0;
      // The beep's first loud sample within 100 ms either side of its flash.
      auto from = static_cast<std::size_t>((flash_secs - 0.1) * 44100);
      auto to = std::min(sound.size(), static_cast<std::size_t>((flash_secs + 0.1) * 44100));
      std::optional<double> beep_secs;
      for (std::size_t k = from; k < to && !beep_secs; ++k)
        if (std::fabs(sound[k]) > 0.1f) beep_secs = k / 44100.0;
      ASSERT_TRUE(beep_secs.has_value());
      EXPECT_NEAR(*beep_secs, flash_secs, 0.002);
    }
  }
}

// The clip under a looped one-second song at full volume, rendered with the fade-out into faded
// and without it into flat.
void render_with_and_without_fade(const TempDir& dir, const fs::path& clip, const fs::path& faded,
                                  const fs::path& flat) {
  auto song = testing::make_clip(dir / "song.m4a", {.video = false, .duration_secs = 1});
  auto segments = probe_segments(kFfprobe, {{none, none, clip.string(), none}});
  AudioSettings audio{song.string(), 100, 100, true, MusicBehavior::loop};
  ASSERT_TRUE(real_render("faded", segments, faded, 160, 120, ScaleMode::fit, audio).ok());
  audio.fade_out = false;
  ASSERT_TRUE(real_render("not faded", segments, flat, 160, 120, ScaleMode::fit, audio).ok());
}

TEST(RealRender, FadeOutMakesTheLastSecondQuieter) {
  TempDir dir;
  // A silent picture under a looped tone: two tones of one pitch would interfere and wobble.
  auto clip = testing::make_clip(dir / "mute.mp4", {.audio = false, .duration_secs = 4});
  const fs::path faded = dir / "faded.mp4", flat = dir / "flat.mp4";
  ASSERT_NO_FATAL_FAILURE(render_with_and_without_fade(dir, clip, faded, flat));

  EXPECT_LT(testing::mean_volume_db(faded, 3.0, 1.0),
            testing::mean_volume_db(faded, 1.0, 1.0) - 6.0);
  EXPECT_NEAR(testing::mean_volume_db(flat, 3.0, 1.0), testing::mean_volume_db(flat, 1.0, 1.0),
              1.0);
}

// The fade's gain against the same render without it, window by window, falls from 1 along a
// straight line: each window tells where the fall began, which is the planned instant, two
// seconds before the end.
TEST(RealRender, TheFadeStartsAtItsPlannedSample) {
  TempDir dir;
  auto clip = testing::make_clip(dir / "clip.mp4", {.duration_secs = 3, .tone_hz = 300});
  const fs::path faded = dir / "faded.mp4", flat = dir / "flat.mp4";
  ASSERT_NO_FATAL_FAILURE(render_with_and_without_fade(dir, clip, faded, flat));

  const std::vector<float> with = testing::mono_samples(faded);
  const std::vector<float> without = testing::mono_samples(flat);
  // Each 10 ms window's gain by least squares (the encoder's noise differs between the files).
  constexpr std::size_t kWindow = 441;
  const auto from = static_cast<std::size_t>(1.1 * 44100),
             to = static_cast<std::size_t>(2.9 * 44100);
  ASSERT_GE(std::min(with.size(), without.size()), to);
  std::vector<double> starts;
  for (std::size_t at = from; at + kWindow <= to; at += kWindow) {
    double both = 0, alone = 0;
    for (std::size_t k = at; k < at + kWindow; ++k) {
      both += double(with[k]) * without[k];
      alone += double(without[k]) * without[k];
    }
    starts.push_back((at + kWindow / 2.0) / 44100 - 2 * (1 - both / alone));
  }
  std::sort(starts.begin(), starts.end());
  EXPECT_NEAR(starts[starts.size() / 2], 1.0, 0.001);
}

TEST(RealRender, CancelTerminatesFfmpegAndRemovesThePartialFile) {
  TempDir dir;
  auto clip = testing::make_clip(dir / "long.mp4", {.audio = false, .duration_secs = 20});
  auto segments = probe_segments(kFfprobe, {{none, none, clip.string(), none}});
  fs::create_directories(dir / "out");
  fs::path out = dir / "out" / "out.mp4";
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  auto begun_writing = [&] {
    for (const auto& name : testing::names_in(dir / "out")) {
      std::error_code ec;
      if (fs::file_size(dir / "out" / name, ec) > 0 && !ec) return true;
    }
    return false;
  };
  std::thread canceller([&] {
    // Cancel once ffmpeg has begun writing, so there is a partial file to remove.
    for (int i = 0; i < 300 && !begun_writing(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    *cancel = true;
  });
  Status done =
      real_render("a 20 s clip to cancel", segments, out, 1920, 1080, ScaleMode::fit, none, cancel);
  canceller.join();
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "Generation cancelled");
  EXPECT_FALSE(fs::exists(out));
  EXPECT_EQ(testing::names_in(dir / "out"), std::vector<std::string>{});
  EXPECT_EQ(testing::child_pids(), std::vector<int>{});
}

// The first lines ffmpeg writes on every run.
const std::string kBanner =
    "ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026 the FFmpeg developers\n"
    "  built with gcc 12 (Debian 12.2.0-14+deb12u1)\n"
    "  configuration: --prefix=/usr --extra-version=0+deb12u1 --toolchain=hardened\n"
    "  libavutil      57. 28.100 / 57. 28.100\n"
    "  libavcodec     59. 37.100 / 59. 37.100\n"
    "  libavformat    59. 27.100 / 59. 27.100\n"
    "  libavdevice    59.  7.100 / 59.  7.100\n"
    "  libavfilter     8. 44.100 /  8. 44.100\n"
    "  libswscale      6.  7.100 /  6.  7.100\n"
    "  libswresample   4.  7.100 /  4.  7.100\n"
    "  libpostproc    56.  6.100 / 56.  6.100\n";

TEST(Render, FailureTextsFromFfmpegsExit) {
  struct Case {
    std::string body;
    std::string error;
  };
  const Case cases[] = {
      {"i=1; while [ $i -le 12 ]; do echo \"line $i\" >&2; i=$((i+1)); done\n: > \"$last\"\nexit "
       "3\n",
       "ffmpeg failed (exit 3):\nline 3\nline 4\nline 5\nline 6\nline 7\nline 8\nline 9\nline "
       "10\nline 11\nline 12"},
      {"printf 'one\\r\\ntwo\\rstill two\\r\\n' >&2\nexit 1\n",
       "ffmpeg failed (exit 1):\none\ntwo\rstill two"},
      // A Latin-1 byte (a clip's title tag) is replaced; the rest of the text stays.
      {"printf 'caf\\351 ok\\n' >&2\nexit 1\n", "ffmpeg failed (exit 1):\ncaf\xEF\xBF\xBD ok"},
      // The line naming a damaged input comes first, then the last ten (the encoder's report);
      // a line naming no input of the render, or one repeated, is not kept twice.
      {"echo '/c.mp4: Invalid data found when processing input' >&2\n"
       "echo '/other.mp4: not an input' >&2\n"
       "echo '/c.mp4: Invalid data found when processing input' >&2\n"
       "i=1; while [ $i -le 10 ]; do echo \"stats $i\" >&2; i=$((i+1)); done\nexit 1\n",
       "ffmpeg failed (exit 1):\n/c.mp4: Invalid data found when processing input\nstats 1\nstats "
       "2\nstats 3\nstats 4\nstats 5\nstats 6\nstats 7\nstats 8\nstats 9\nstats 10"},
      {"exit 1\n", "ffmpeg failed (exit 1):\n"},
      {"echo dying >&2\nkill -9 $$\n", "ffmpeg failed (exit 137):\ndying"},
      // The build banner ahead of the cause is left out; lines like it after the first other
      // line stay.
      {"cat >&2 <<'END'\n" + kBanner + "/c.mp4: No such file or directory\nEND\nexit 1\n",
       "ffmpeg failed (exit 1):\n/c.mp4: No such file or directory"},
      {"cat >&2 <<'END'\n" + kBanner +
           "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from '/c.mp4':\n"
           "  configuration: kept\n  libavutil      57. 28.100 / 57. 28.100\n"
           "e4\ne5\ne6\ne7\ne8\ne9\ne10\ne11\nEND\nexit 1\n",
       "ffmpeg failed (exit 1):\n  configuration: kept\n  libavutil      57. 28.100 / 57. "
       "28.100\ne4\ne5\ne6\ne7\ne8\ne9\ne10\ne11"},
      {"printf '  libx264 note / 2\\n  built with care\\nffmpeg versioned\\n' >&2\nexit 1\n",
       "ffmpeg failed (exit 1):\n  libx264 note / 2\n  built with care\nffmpeg versioned"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    TempDir dir;
    fs::create_directories(dir / "out");
    fs::path out = testing::write_file(dir / "out" / "out.mp4", "an older file at the output path");
    auto done = render_and_place(job_into(out, fake_ffmpeg(dir, c.body)),
                                 {ConcatSegment{none, none, "/c.mp4", none, 1, true}});
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error(), c.error);
    // The failed render takes nothing's place and leaves nothing of its own.
    EXPECT_EQ(testing::read_file(out), "an older file at the output path");
    EXPECT_EQ(testing::names_in(dir / "out"), std::vector<std::string>{"out.mp4"});
  }
}

TEST(Render, FailuresBeforeFfmpegLeaveTheOutputAlone) {
  TempDir dir;
  fs::create_directories(dir / "out");
  fs::path out = testing::write_file(dir / "out" / "out.mp4", "keep");
  std::vector<ConcatSegment> one{{none, none, "/c.mp4", none, 1, true}};

  auto none_given = render_and_place(job_into(out, kFfmpeg), {});
  EXPECT_EQ(testing::error_of(none_given), "No clips to concatenate");

  auto no_tool = render_and_place(job_into(out, dir / "no-such-ffmpeg"), one);
  EXPECT_EQ(testing::error_of(no_tool),
            "Failed to spawn ffmpeg: No such file or directory (os error 2)");
  EXPECT_EQ(testing::read_file(out), "keep");
  EXPECT_EQ(testing::names_in(dir / "out"), std::vector<std::string>{"out.mp4"});

  // The output folder is opened before any render: one that cannot be made stops it there.
  testing::write_file(dir / "a-file", "");
  EXPECT_EQ(testing::error_of(OutputFolder::open((dir / "a-file" / "sub").string(), true)),
            "Failed to create output directory: Not a directory (os error 20)");
}

// Restores the program's current folder when a test has moved it.
struct CurrentFolder {
  fs::path saved = fs::current_path();
  ~CurrentFolder() { fs::current_path(saved); }
};

TEST(Render, RunsInTheCurrentFolderWithAbsolutePaths) {
  TempDir dir, work;
  CurrentFolder restore;
  fs::create_directories(dir / "here");
  fs::current_path(dir / "here");
  const fs::path seen = dir / "seen";
  auto tool = fake_ffmpeg(dir, "pwd > '" + seen.string() + ".cwd'\nprintf '%s\\n' \"$@\" > '" +
                                   seen.string() + ".args'\necho rendered > \"$last\"\n");
  ConcatSegment seg{none, none, "clips/a.mp4", "s0_c0_v0_svx.ass", 1, true};
  CombinationJobInputs job = job_into("rel/out.mp4", tool);
  job.audio_settings = AudioSettings{"music/bed.mp3", 100, 100, false, MusicBehavior::trim};
  job.overlay_dir = work.path();
  auto done = render_and_place(job, {seg});
  ASSERT_TRUE(done.ok()) << done.error();
  // The output is found from the program's current folder, not ffmpeg's.
  EXPECT_EQ(testing::read_file(dir / "here" / "rel" / "out.mp4"), "rendered\n");
  EXPECT_EQ(testing::read_file(seen.string() + ".cwd"), work.path().string() + "\n");
  std::string args = testing::read_file(seen.string() + ".args");
  EXPECT_THAT(args, ::testing::StartsWith("-i\n" + (dir / "here" / "clips/a.mp4").string() +
                                          "\n-i\n" + (dir / "here" / "music/bed.mp3").string() +
                                          "\n-filter_complex\n"));
  EXPECT_THAT(args, ::testing::HasSubstr("ass=filename=s0_c0_v0_svx.ass:fontsdir=fonts,"));
  // ffmpeg writes the output's scratch file through the descriptor it is handed.
  EXPECT_THAT(args, ::testing::EndsWith("-y\n-f\nmp4\n/dev/fd/3\n"));
}

TEST(Render, ProbeSegments) {
  TempDir dir;
  auto clip = testing::make_clip(dir / "a.mp4", {.duration_secs = 2});
  auto mute = testing::make_clip(dir / "b.mp4", {.audio = false, .duration_secs = 2});
  std::vector<PickClip> picks{
      {0.5, 1.5, clip.string(), "x.ass"},  // both trims
      {none, 3.0, clip.string(), none},    // an end beyond the clip is used unchanged
      {1.5, 1.0, clip.string(), none},     // end before start: 0
      {none, none, (dir / "missing.mp4").string(), none},  // unprobeable: 0 s, no sound
      {none, 1.0, mute.string(), none},
  };
  auto segments = probe_segments(kFfprobe, picks);
  ASSERT_EQ(segments.size(), 5u);
  EXPECT_EQ(segments[0], (ConcatSegment{0.5, 1.5, clip.string(), "x.ass", 1.0, true}));
  EXPECT_EQ(segments[1], (ConcatSegment{none, 3.0, clip.string(), none, 3.0, true}));
  EXPECT_EQ(segments[2].duration_secs, 0.0);
  EXPECT_EQ(segments[3],
            (ConcatSegment{none, none, (dir / "missing.mp4").string(), none, 0.0, false}));
  EXPECT_EQ(segments[4].has_audio, false);

  auto whole = probe_segments(
      kFfprobe, {{none, none, clip.string(), none}, {0.5, none, clip.string(), none}});
  EXPECT_NEAR(whole[0].duration_secs, 2.0, 0.05);
  EXPECT_DOUBLE_EQ(whole[1].duration_secs, whole[0].duration_secs - 0.5);
}

// The runs that learn where a clip's sound begins are bounded by the job itself: one that hangs
// ends the job at the job's limit, and a cancel ends it at once; either way no render starts,
// no file is left and no child stays.
TEST(Render, ASoundStartThatHangsEndsTheJob) {
  TempDir dir;
  auto clip = testing::make_clip(dir / "a.mp4", {.duration_secs = 0.5});
  const fs::path rendered = dir / "rendered";
  auto tool = testing::write_script(
      dir / "hanging-ffmpeg",
      "case \"$*\" in *showinfo*) exec sleep 60;; esac\n: > '" + rendered.string() + "'\n");
  struct Case {
    const char* name;
    std::chrono::milliseconds limit;
    bool cancel;
    std::string error;
  };
  const Case cases[] = {
      {"at its limit", std::chrono::milliseconds(400), false,
       "Could not find where the sound of " + clip.string() +
           " begins: ffmpeg timed out after 400 ms"},
      {"at a cancel", kProbeTimeLimit, true, "Generation cancelled"},
  };
  fs::create_directories(dir / "out");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path out = dir / "out" / "x.mp4";
    CombinationJobInputs job = job_into(out, tool, clip);
    job.probe_time_limit = c.limit;
    auto done = c.cancel
                    ? cancelled_once(c.name, job, [] { return testing::child_pids().size() >= 2; })
                    : real_job(c.name, job);
    EXPECT_EQ(testing::error_of(done), c.error);
    EXPECT_FALSE(fs::exists(rendered));
    EXPECT_EQ(testing::names_in(out.parent_path()), std::vector<std::string>{});
    EXPECT_EQ(testing::child_pids(), std::vector<int>{});
  }
}

// A render into the place of an earlier, good file replaces it only when the render worked;
// otherwise the earlier file stays as it was. Nothing else is left in the folder.
TEST(Render, AFailedRerenderKeepsTheEarlierFile) {
  struct Case {
    const char* name;
    std::string body;
    bool poster;
    std::string error;  // empty: the job succeeds
    std::string left;   // what the output file then holds
  };
  const std::string earlier = "the earlier, good file";
  const Case cases[] = {
      {"ffmpeg fails after writing", "echo partial > \"$last\"\nexit 1\n", false,
       "ffmpeg failed (exit 1):\n", earlier},
      // The render stands: it replaces the earlier file, without a poster, and the job fails.
      {"only the poster fails",
       "case \"$*\" in *attached_pic*) echo partial > \"$last\"; echo 'no poster' >&2; exit 1;; "
       "esac\necho rendered > \"$last\"\n",
       true, "ffmpeg thumbnail embed failed: no poster", "rendered\n"},
      {"everything succeeds", "echo rendered > \"$last\"\n", true, "", "rendered\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directories(dir / "out");
    fs::path out = testing::write_file(dir / "out" / "ad.mp4", earlier);
    auto job = job_into(out, fake_ffmpeg(dir, c.body), testing::make_clip(dir / "a.mp4"));
    if (c.poster) job.thumbnail_path = testing::make_image(dir / "poster.jpg").string();
    auto done = run_job(job);
    if (c.error.empty()) {
      EXPECT_TRUE(done.ok()) << done.error();
    } else {
      ASSERT_FALSE(done.ok());
      EXPECT_EQ(done.error(), c.error);
    }
    EXPECT_EQ(testing::read_file(out), c.left);
    EXPECT_EQ(testing::names_in(dir / "out"), std::vector<std::string>{"ad.mp4"});
  }
}

TEST(RealRender, ACancelledRerenderKeepsTheEarlierFile) {
  TempDir dir;
  auto clip = testing::make_clip(dir / "long.mp4", {.audio = false, .duration_secs = 20});
  fs::create_directories(dir / "out");
  fs::path out = testing::write_file(dir / "out" / "ad.mp4", "the earlier, good file");
  auto job = job_into(out, kFfmpeg, clip);
  job.target_width = 1920;
  job.target_height = 1080;
  // Cancelled once ffmpeg has begun writing its scratch file beside the earlier one.
  auto done = cancelled_once("a 20 s clip to cancel", job,
                             [&] { return testing::names_in(dir / "out").size() >= 2; });
  expect_cancelled_keeping(done, out, "the earlier, good file");
}

// The poster step is watched like the render: a cancel stops it, and the rendered file does not
// take the place of the earlier one.
TEST(RealRender, ACancelDuringThePosterStepKeepsTheEarlierFile) {
  TempDir dir;
  auto clip = testing::make_clip(dir / "a.mp4", {.duration_secs = 0.5});
  fs::create_directories(dir / "out");
  fs::path out = testing::write_file(dir / "out" / "ad.mp4", "the earlier, good file");
  // The real ffmpeg renders; its poster step hangs once it has begun its file.
  auto tool = fake_ffmpeg(dir,
                          "case \"$*\" in *attached_pic*) : > \"$last\"; exec sleep 60;; esac\n"
                          "exec ffmpeg \"$@\"\n");
  auto job = job_into(out, tool, clip);
  job.thumbnail_path = testing::make_image(dir / "poster.jpg").string();
  auto poster_begun = [&] {
    for (const auto& name : testing::names_in(dir / "out"))
      if (name.ends_with(".tmp.mp4")) return true;
    return false;
  };
  auto done = cancelled_once("a render whose poster step is cancelled", job, poster_begun);
  expect_cancelled_keeping(done, out, "the earlier, good file");
}

// Scratch names are short whatever the output's name: every name the folder holds can be
// rendered into, with its poster too.
TEST(RealRender, NamesAsLongAsTheFolderHolds) {
  std::string cjk;  // 83 characters of three bytes
  for (int i = 0; i < 83; ++i) cjk += "\xE6\xBC\xA2";
  struct Case {
    const char* label;
    std::string name;
    bool poster;
  };
  const Case cases[] = {
      {"255 bytes", std::string(251, 'a') + ".mp4", false},
      {"255 bytes with a poster", std::string(251, 'b') + ".mp4", true},
      {"255 bytes of multi-byte characters with a poster", "ab" + cjk + ".mov", true},
  };
  TempDir dir;
  auto clip = testing::make_clip(dir / "a.mp4", {.duration_secs = 0.3});
  auto poster = testing::make_image(dir / "poster.jpg");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ASSERT_EQ(c.name.size(), 255u);
    fs::path folder = dir / c.label;
    fs::create_directories(folder);
    auto job = job_into(folder / c.name, kFfmpeg, clip);
    if (c.poster) job.thumbnail_path = poster.string();
    auto done = real_job(c.label, job);
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(testing::names_in(folder), std::vector<std::string>{c.name});
    EXPECT_EQ(testing::stream_count(folder / c.name, "video"), c.poster ? 2 : 1);
  }
}

// The names of the scratch files this process makes next, from the next serial on: the pid is
// public and the serials count up, so another user can plant a link at each of them.
std::vector<std::string> predicted_scratch_names(std::size_t count,
                                                 const std::vector<std::string>& endings) {
  const std::string probe = platform::scratch_name("");
  const unsigned next = std::stoul(probe.substr(probe.size() - 8), nullptr, 16) + 1;
  std::vector<std::string> names;
  for (unsigned serial = next; serial < next + count; ++serial) {
    char head[64];
    std::snprintf(head, sizeof head, ".morvale-%010ld-%08x", static_cast<long>(::getpid()), serial);
    for (const auto& ending : endings) names.push_back(head + ending);
  }
  return names;
}

std::string container_of(const fs::path& file) {
  auto probed =
      platform::run_to_completion({"ffprobe", "-v", "error", "-show_entries", "format=format_name",
                                   "-of", "default=nw=1:nk=1", file.string()});
  return probed ? probed->out : probed.error();
}

// Another user who may write in the output folder (a shared drop folder) plants links at every
// name the job's scratch files could get: ffmpeg writes through the file the job made itself,
// so the documents the links lead to stay as they were, and the output is the render, in the
// container its name asks for.
TEST(RealRender, LinksPlantedAtTheScratchNamesAreNotWrittenThrough) {
  const struct Case {
    const char* output;
    bool poster;
    const char* container;
  } cases[] = {
      {"ad.mp4", false, "mov,mp4,m4a,3gp,3g2,mj2\n"},
      {"ad.MKV", false, "matroska,webm\n"},
      {"ad.mov", true, "mov,mp4,m4a,3gp,3g2,mj2\n"},
  };
  TempDir dir;
  auto clip = testing::make_clip(dir / "a.mp4", {.duration_secs = 0.3});
  auto poster = testing::make_image(dir / "poster.jpg");
  const uid_t planter = testing::can_act_as_other_users() ? testing::kOtherUser : ::geteuid();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    const fs::path home = dir / c.output;
    fs::create_directories(home);
    const auto notes = testing::write_file(home / "notes.txt", "my notes");
    const auto drop = testing::make_folder(home / "drop", 0777, ::geteuid());
    std::string ending = fs::path(c.output).extension().string();
    std::transform(ending.begin(), ending.end(), ending.begin(), ::tolower);
    std::vector<std::string> left = {c.output};
    // Fewer than the names a scratch file tries, so the job still finds one of its own.
    for (const auto& name :
         predicted_scratch_names(40, {".part" + ending, ".part" + ending + ".tmp.mp4", ".tmp"})) {
      testing::make_link(drop / name, notes, planter);
      left.push_back(name);
    }
    std::sort(left.begin(), left.end());
    auto job = job_into(drop / c.output, kFfmpeg, clip);
    if (c.poster) job.thumbnail_path = poster.string();
    auto done = real_job(c.output, job);
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_TRUE(testing::read_file(notes) == "my notes") << "written through a planted link";
    EXPECT_EQ(testing::names_in(drop), left);
    EXPECT_EQ(container_of(drop / c.output), c.container);
    EXPECT_EQ(testing::stream_count(drop / c.output, "video"), c.poster ? 2 : 1);
    EXPECT_EQ(testing::stream_count(drop / c.output, "audio"), 1);
    auto probed = probe_clip_info(kFfprobe, (drop / c.output).string());
    ASSERT_TRUE(probed.ok()) << probed.error();
    EXPECT_EQ(done->duration_secs, probed->duration_secs);
  }
}

// A project's clip or music path naming a FIFO would keep ffmpeg waiting for a writer: the job
// fails at once, before any tool starts, and leaves nothing.
TEST(RealRender, AClipOrMusicThatIsNoFileFailsAtOnce) {
  TempDir dir;
  auto clip = testing::make_clip(dir / "a.mp4", {.duration_secs = 0.3});
  auto fifo = testing::make_fifo(dir / "pipe.mp4");
  fs::create_directories(dir / "out");
  auto clip_job = job_into(dir / "out" / "ad.mp4", kFfmpeg, fifo);
  auto music_job = job_into(dir / "out" / "ad.mp4", kFfmpeg, clip);
  music_job.audio_settings = AudioSettings{fifo.string(), 30, 70, false, MusicBehavior::loop};
  for (const auto* job : {&clip_job, &music_job}) {
    auto done = real_job(job == &clip_job ? "a FIFO as the clip" : "a FIFO as the music", *job);
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error(), "Failed to spawn ffmpeg: not a regular file: " + fifo.string());
    EXPECT_EQ(testing::names_in(dir / "out"), std::vector<std::string>{});
  }
}

// A name no folder holds fails before the render, not after it: the user does not wait for a
// file that cannot be kept.
TEST(RealRender, ANameLongerThanAFolderHoldsFailsAtOnce) {
  TempDir dir;
  auto clip = testing::make_clip(dir / "a.mp4", {.duration_secs = 0.3});
  fs::create_directories(dir / "out");
  auto job = job_into(dir / "out" / (std::string(252, 'a') + ".mp4"), kFfmpeg, clip);
  auto done = real_job("256 bytes", job);
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "The output file name is 256 bytes long; a file name holds at most 255");
  EXPECT_EQ(testing::names_in(dir / "out"), std::vector<std::string>{});
}

TEST(RealRender, AFullDiskIsNamedInTheFailure) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  TempDir dir;
  auto clip = testing::make_clip(dir / "a.mp4", {.width = 640, .height = 480, .duration_secs = 3});
  testing::SmallDisk disk;
  if (!disk.ok()) GTEST_SKIP() << "this machine lets no tmpfs be mounted on " << disk.path();
  auto job = job_into(disk.path() / "ad.mp4", kFfmpeg, clip);
  job.target_width = 640;
  job.target_height = 480;
  auto done = real_job("a render onto a full disk", job);
  ASSERT_FALSE(done.ok());
  EXPECT_THAT(done.error(),
              ::testing::AllOf(::testing::StartsWith("ffmpeg failed (exit "),
                               ::testing::HasSubstr("): the disk holding " + disk.path().string() +
                                                    " is full\n")));
  EXPECT_EQ(testing::names_in(disk.path()), std::vector<std::string>{});
}

TEST(RealRender, AFolderThatTakesNoFileIsNamed) {
  TempDir dir;
  auto clip = testing::make_clip(dir / "a.mp4");
  fs::create_directories(dir / "out");
  testing::ImmutableDir frozen(dir / "out");
  auto done =
      real_job("a folder that takes no file", job_into(dir / "out" / "ad.mp4", kFfmpeg, clip));
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(), "Failed to create the output file in " + (dir / "out").string() + ": " +
                              frozen.refusal());
  // Nor a folder: an output folder to be made in it names itself.
  const fs::path made = dir / "out" / "new" / "deeper";
  EXPECT_EQ(testing::error_of(OutputFolder::open(made.string(), true)),
            "Failed to create output directory: " + (dir / "out" / "new").string() + ": " +
                frozen.refusal());
}

TEST(RealRender, AMissingClipIsNamedInTheFailure) {
  TempDir dir;
  fs::create_directories(dir / "out");
  const fs::path gone = dir / "gone.mp4";
  auto done = real_job("a clip that is not there", job_into(dir / "out" / "ad.mp4", kFfmpeg, gone));
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(),
            "ffmpeg failed (exit 1):\n" + gone.string() + ": No such file or directory");
  EXPECT_EQ(testing::names_in(dir / "out"), std::vector<std::string>{});
}

TEST(RealRender, AClipWithoutPictureLeavesNoFile) {
  TempDir dir;
  auto song = testing::make_clip(dir / "song.mp3", {.video = false, .cover = true});
  fs::create_directories(dir / "out");
  auto done = real_job("a song with cover art", job_into(dir / "out" / "ad.mp4", kFfmpeg, song));
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error(),
            "The rendered file has no video stream: none of the combination's clips holds a "
            "picture");
  EXPECT_EQ(testing::names_in(dir / "out"), std::vector<std::string>{});
}

TEST(RealRender, AFinishedJobAnswersItsFilesLength) {
  TempDir dir;
  auto clip = testing::make_clip(dir / "a.mp4", {.duration_secs = 1});
  auto done = real_job("one clip", job_into(dir / "ad.mp4", kFfmpeg, clip));
  ASSERT_TRUE(done.ok()) << done.error();
  ASSERT_TRUE(done->duration_secs.has_value());
  EXPECT_NEAR(*done->duration_secs, 1.0, 1.0 / 30);
  EXPECT_EQ(testing::stream_entries(dir / "ad.mp4", "v:0").at("codec_name"), "h264");
}

}  // namespace
}  // namespace morvale
