// The finished-file check from the file's own index: on real renders of every shape the run
// makes, the length is bit for bit the one ffprobe reports, and files it cannot vouch for are
// left to the probe.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <functional>

#include "ffmpeg/media_tools.hpp"
#include "ffmpeg/mp4_index.hpp"
#include "ffmpeg/output_placement.hpp"
#include "ffmpeg/render_job.hpp"
#include "platform/process.hpp"
#include "support/fixtures.hpp"
#include "support/output_slot.hpp"
#include "support/render_limit.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
constexpr std::nullopt_t none = std::nullopt;

std::string exact(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", v);
  return text;
}

// The clips every case picks from: a 4:3 clip with sound, a vertical one without, and a short
// 29.97 fps one with sound.
struct Clips {
  fs::path sound, mute, odd, song, poster;
  explicit Clips(const TempDir& dir)
      : sound(testing::make_clip(dir / "sound.mp4",
                                 {.width = 160, .height = 120, .duration_secs = 1.3})),
        mute(testing::make_clip(
            dir / "mute.mp4", {.audio = false, .width = 90, .height = 160, .duration_secs = 0.8})),
        odd(testing::make_clip(
            dir / "odd.mov",
            {.width = 128, .height = 72, .fps = "30000/1001", .duration_secs = 0.45})),
        song(testing::make_clip(dir / "song.m4a", {.video = false, .duration_secs = 0.6})),
        poster(testing::make_image(dir / "poster.jpg")) {}
};

TEST(FinishedFile, TheIndexGivesTheProbedLengthToTheBit) {
  TempDir dir;
  const Clips clips(dir);
  struct Case {
    const char* name;
    std::vector<PickClip> picks;
    ScaleMode mode;
    std::uint32_t width, height;
    std::optional<AudioSettings> audio;
    bool poster;
  };
  const std::string sound = clips.sound.string(), mute = clips.mute.string(),
                    odd = clips.odd.string(), song = clips.song.string();
  const Case cases[] = {
      {"one whole clip", {{none, none, sound, none}}, ScaleMode::fit, 96, 64, none, false},
      {"one frame", {{0.2, 0.23, sound, none}}, ScaleMode::cover, 64, 96, none, false},
      {"trimmed clips of three rates",
       {{0.1, 0.77, sound, none}, {none, none, mute, none}, {0.05, none, odd, none}},
       ScaleMode::cover,
       72,
       128,
       none,
       false},
      {"looped music with a fade",
       {{none, none, mute, none}, {none, none, sound, none}},
       ScaleMode::fit,
       128,
       72,
       AudioSettings{song, 30, 70, true, MusicBehavior::loop},
       false},
      {"music played once",
       {{none, none, sound, none}},
       ScaleMode::fit,
       64,
       64,
       AudioSettings{song, 50, 100, false, MusicBehavior::play_once},
       false},
      {"music that ends the sound early",
       {{none, none, mute, none}},
       ScaleMode::cover,
       64,
       64,
       AudioSettings{song, 100, 100, false, MusicBehavior::trim},
       false},
      {"volumes without music",
       {{none, 1.1, odd, none}},
       ScaleMode::fit,
       64,
       64,
       AudioSettings{none, 100, 40, true, MusicBehavior::loop},
       false},
      {"with a poster",
       {{none, none, odd, none}, {0.3, 1.0, sound, none}},
       ScaleMode::fit,
       96,
       64,
       none,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CombinationJobInputs job;
    job.picks = c.picks;
    job.output_path = dir / (std::string(c.name) + ".mp4");
    auto slot = testing::output_slot_of(job.output_path);
    ASSERT_TRUE(slot.ok()) << slot.error();
    job.output_slot = std::move(slot).value();
    job.target_width = c.width;
    job.target_height = c.height;
    job.scale_mode = c.mode;
    job.audio_settings = c.audio;
    if (c.poster) job.thumbnail_path = clips.poster.string();
    job.ffmpeg_path = "ffmpeg";
    job.ffprobe_path = "ffprobe";
    job.cancel_flag = std::make_shared<std::atomic<bool>>(false);
    auto scratch = testing::within_render_limit(
        c.name, [&] { return render_to_scratch(job); }, job.cancel_flag.get());
    ASSERT_TRUE(scratch.ok()) << scratch.error();

    ASSERT_FALSE(scratch->poster_failure.has_value()) << *scratch->poster_failure;
    auto probed = probe_clip_info("ffprobe", scratch->scratch.string());
    ASSERT_TRUE(probed.ok()) << probed.error();
    std::optional<double> read = mp4_length_with_picture(scratch->scratch);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*read),
              std::bit_cast<std::uint64_t>(probed->duration_secs))
        << exact(*read) << " read, " << exact(probed->duration_secs) << " probed";

    // What the job then records is that same length.
    auto placed = put_in_place(job, *scratch);
    ASSERT_TRUE(placed.ok()) << placed.error();
    ASSERT_TRUE(placed->duration_secs.has_value());
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*placed->duration_secs),
              std::bit_cast<std::uint64_t>(probed->duration_secs));
  }
}

// ffmpeg's own writing of an MP4 file, for layouts a render never has.
fs::path write_with_ffmpeg(const fs::path& out, std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-nostdin", "-v", "error"});
  args.insert(args.end(), {"-y", out.string()});
  auto run = testing::within_render_limit(out.filename().string(),
                                          [&] { return platform::run_to_completion(args); });
  if (!run || !run->status.success())
    throw std::runtime_error("ffmpeg could not write " + out.string() + ": " +
                             (run ? run->err : run.error()));
  return out;
}

TEST(FinishedFile, WhatTheIndexCannotVouchForIsLeftToTheProbe) {
  TempDir dir;
  const Clips clips(dir);
  const std::string whole = testing::read_file(clips.sound);
  const std::string picture = "testsrc=size=64x64:rate=30:duration=0.5";
  struct Case {
    const char* name;
    fs::path file;
  };
  const Case cases[] = {
      {"an empty file", testing::write_file(dir / "empty.mp4", "")},
      {"text", testing::write_file(dir / "text.mp4", "not a video at all\n")},
      {"a file cut short",
       testing::write_file(dir / "cut.mp4", whole.substr(0, whole.size() - 40))},
      {"sound only",
       write_with_ffmpeg(dir / "sound-only.mp4", {"-i", clips.song.string(), "-c", "copy"})},
      {"a fragmented file",
       write_with_ffmpeg(dir / "fragments.mp4", {"-f", "lavfi", "-i", picture, "-c:v", "libx264",
                                                 "-movflags", "frag_keyframe+empty_moov"})},
      // Its index holds the first fragment's frames and length: 0.5 s of the 2 s ffprobe reports.
      {"a fragmented file whose index holds frames",
       write_with_ffmpeg(dir / "first-fragment-in-index.mp4",
                         {"-f", "lavfi", "-i", "testsrc=size=64x64:rate=30:duration=2", "-c:v",
                          "libx264", "-g", "15", "-movflags", "frag_keyframe"})},
      {"another picture codec",
       write_with_ffmpeg(dir / "mpeg4.mp4", {"-f", "lavfi", "-i", picture, "-c:v", "mpeg4"})},
      {"not MP4", write_with_ffmpeg(dir / "clip.mkv", {"-f", "lavfi", "-i", picture})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mp4_length_with_picture(c.file), std::nullopt);
  }
  EXPECT_EQ(mp4_length_with_picture(dir / "missing.mp4"), std::nullopt);
}

// A box of the given type around payload.
std::string box(std::string_view type, std::string_view payload) {
  const auto size = static_cast<std::uint32_t>(8 + payload.size());
  std::string out{static_cast<char>(size >> 24), static_cast<char>(size >> 16),
                  static_cast<char>(size >> 8), static_cast<char>(size)};
  return out.append(type).append(payload);
}

// The file with its index (which ffmpeg writes after the frames, so no offset moves) changed by
// edit, which gets and gives the index's payload.
fs::path with_index(const fs::path& from, const fs::path& to,
                    const std::function<std::string(std::string)>& edit) {
  const std::string file = testing::read_file(from);
  std::string out;
  for (std::size_t at = 0; at < file.size();) {
    const std::uint32_t size = (std::uint32_t{static_cast<unsigned char>(file[at])} << 24) |
                               (std::uint32_t{static_cast<unsigned char>(file[at + 1])} << 16) |
                               (std::uint32_t{static_cast<unsigned char>(file[at + 2])} << 8) |
                               std::uint32_t{static_cast<unsigned char>(file[at + 3])};
    const std::string type = file.substr(at + 4, 4);
    out +=
        type == "moov" ? box("moov", edit(file.substr(at + 8, size - 8))) : file.substr(at, size);
    at += size;
  }
  return testing::write_file(to, out);
}

// Boxes of user data, one inside the other, levels deep.
std::string user_data(int levels) {
  std::string inner;
  for (int i = 0; i < levels; ++i) inner = box("udta", inner);
  return inner;
}

// Indexes ffprobe refuses or reads otherwise than their fields say are left to it; one just
// inside its limits is read as it reads it.
TEST(FinishedFile, AnIndexTheProbeReadsOtherwiseIsLeftToIt) {
  TempDir dir;
  const fs::path plain = write_with_ffmpeg(
      dir / "plain.mp4",
      {"-f", "lavfi", "-i", "testsrc=size=64x64:rate=30:duration=0.5", "-c:v", "libx264"});
  const fs::path nine = with_index(plain, dir / "nine-deep.mp4",
                                   [](std::string moov) { return moov + user_data(9); });
  const fs::path ten = with_index(plain, dir / "ten-deep.mp4",
                                  [](std::string moov) { return moov + user_data(10); });
  // The movie header's time scale (after its version, flags and two times) set to 2^31, and its
  // duration to 2^30 ticks: half a second by those fields, as long as the file's frames.
  const fs::path huge_scale = with_index(plain, dir / "scale.mp4", [](std::string moov) {
    const std::size_t mvhd = moov.find("mvhd") + 4;
    const std::string fields{'\x80', 0, 0, 0, '\x40', 0, 0, 0};
    return moov.replace(mvhd + 12, 8, fields);
  });

  for (const auto& file : {plain, nine}) {
    SCOPED_TRACE(file.filename().string());
    auto probed = probe_clip_info("ffprobe", file.string());
    ASSERT_TRUE(probed.ok()) << probed.error();
    EXPECT_EQ(mp4_length_with_picture(file), probed->duration_secs);
  }
  EXPECT_FALSE(probe_clip_info("ffprobe", ten.string()).ok()) << "ffprobe reads ten deep";
  EXPECT_EQ(mp4_length_with_picture(ten), std::nullopt);
  EXPECT_EQ(mp4_length_with_picture(huge_scale), std::nullopt);
}

TEST(FinishedFile, ALengthReadsAsTheProbePrintsIt) {
  struct Case {
    std::uint64_t ticks;
    std::uint32_t scale;
    std::optional<double> length;
  };
  const Case cases[] = {
      {34, 1000, 0.034},  // one frame of 30 fps, rounded up by the writer
      {467, 1000, 0.467}, {15360, 15360, 1.0},
      {1, 3, 0.333333},                            // microseconds rounded to nearest
      {2, 3, 0.666667},   {1, 2000000, 0.000001},  // half a microsecond rounds up
      {1, 2000001, none},                          // below half a microsecond: 0, printed "N/A"
      {0, 1000, none},    {5, 0, none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.ticks << "/" << c.scale);
    EXPECT_EQ(probed_length(c.ticks, c.scale), c.length);
  }
}

}  // namespace
}  // namespace morvale
