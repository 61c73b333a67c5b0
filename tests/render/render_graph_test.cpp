// The command line and filter graph of a render, to the character. No ffmpeg needed.
#include "ffmpeg/render_graph.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace morvale {
namespace {

using Args = std::vector<std::string>;
// Shorter spelling of std::nullopt, used for every empty trim, empty fourth segment field and
// absent AudioSettings below.
constexpr std::nullopt_t none = std::nullopt;

// The fixed tail every render ends with: it maps the graph's [vout] and [aout] labels, encodes
// H.264 and 44100 Hz stereo AAC, and overwrites "/out/x.mp4". Tests that use another output path
// compare only the head of the arguments.
const Args kOutputArgs = {"-map", "[vout]", "-map",    "[aout]", "-c:v", "libx264",
                          "-crf", "23",     "-preset", "fast",   "-c:a", "aac",
                          "-ar",  "44100",  "-ac",     "2",      "-y",   "/out/x.mp4"};

// An untrimmed segment: no start or end, the fourth field empty, and the given length and sound
// flag.
ConcatSegment segment(std::string path, double duration, bool audio) {
  return ConcatSegment{none, none, std::move(path), none, duration, audio};
}

// Takes the first list by value, so the caller's list is left unchanged.
Args concat(Args a, const Args& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Volumes are percentages, as the graphs below show: 30 becomes volume=0.3, 150 becomes 1.5 and 5
// becomes 0.05. The music path is always "/music/bed.mp3".
AudioSettings music(MusicBehavior behavior, std::uint32_t music_volume, std::uint32_t clip_volume,
                    bool fade) {
  return AudioSettings{"/music/bed.mp3", music_volume, clip_volume, fade, behavior};
}

// A 5 s clip at 30 fps is held to 150 frames. Its silence is 5 × 44100 = 220500 samples. With no
// AudioSettings the clip sound keeps volume=1, and a single segment passes through null rather
// than concat.
TEST(ConcatArgs, OneSilentClipFit) {
  std::vector<ConcatSegment> segs{segment("/clips/a.mp4", 5, false)};
  const std::string graph =
      "[0:v]scale=1920:1080:force_original_aspect_ratio=decrease,pad=1920:1080:(ow-iw)/2:(oh-ih)/"
      "2:black,setsar=1,setpts=PTS-STARTPTS,"
      "fps=30,format=yuv420p,tpad=stop=150:stop_mode=clone,trim=end_frame=150[v0];"
      "anullsrc=r=44100:cl=stereo,atrim=duration=5,apad=whole_len=220500,atrim=end_sample=220500["
      "a0];[v0]null[vout];[a0]volume=1[aout]";
  // The graph appears unchanged after -filter_complex, and an untrimmed clip gets a bare "-i".
  EXPECT_EQ(build_filter_graph(segs, 1920, 1080, ScaleMode::fit, none), graph);
  EXPECT_EQ(build_render_args(segs, "/out/x.mp4", 1920, 1080, ScaleMode::fit, none),
            concat({"-i", "/clips/a.mp4", "-filter_complex", graph}, kOutputArgs));
}

// Cover scales up and then crops. The subtitle overlay is burned in after the pixel format and
// before the frames are padded. The clip's own sound is resampled and then restamped by its sample
// count.
TEST(ConcatArgs, CoverChainWithOverlayAndSound) {
  ConcatSegment s = segment("/clips/a.mp4", 4, true);
  s.overlay_file = "s0_c0_v0_svx.ass";
  EXPECT_EQ(
      build_filter_graph({s}, 1080, 1920, ScaleMode::cover, none),
      "[0:v]scale=1080:1920:force_original_aspect_ratio=increase,crop=1080:1920,setsar=1,"
      "setpts=PTS-STARTPTS,fps=30,format=yuv420p,"
      "ass=filename=s0_c0_v0_svx.ass:fontsdir=fonts,tpad=stop=120:stop_mode=clone,trim=end_frame="
      "120[v0];"
      "[0:a]aformat=sample_fmts=fltp:sample_rates=44100:channel_layouts=stereo,asetpts=N/SR/TB,"
      "apad=whole_len="
      "176400,atrim=end_sample=176400[a0];[v0]null[vout];"
      "[a0]volume=1[aout]");
}

// "-t" always carries the segment's duration, never its end. It appears whenever either trim is
// set, and "-ss" appears only when there is a start.
TEST(ConcatArgs, TrimOptions) {
  struct Case {
    std::optional<double> start, end;
    double duration;
    Args expected;
  };
  const Case cases[] = {
      {1.5, 4.0, 2.5, {"-ss", "1.500", "-t", "2.500", "-i", "/c.mp4"}},
      {none, 3.0, 3.0, {"-t", "3.000", "-i", "/c.mp4"}},
      {2.0, none, 8.0, {"-ss", "2.000", "-t", "8.000", "-i", "/c.mp4"}},
      {none, none, 10.0, {"-i", "/c.mp4"}},
      {1.23456, 2.0, 0.76544, {"-ss", "1.235", "-t", "0.765", "-i", "/c.mp4"}},
      // Three decimals, ties to even on the exact binary value: 0.0625 is exact.
      {0.0625, none, 1.0625, {"-ss", "0.062", "-t", "1.062", "-i", "/c.mp4"}},
  };
  for (const auto& c : cases) {
    // The row's index, found from its address in the array.
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    ConcatSegment s{c.start, c.end, "/c.mp4", none, c.duration, true};
    Args args = build_render_args({s}, "/out/x.mp4", 640, 360, ScaleMode::fit, none);
    // Only the leading arguments are compared. With no music, the graph must come straight after
    // the clip's input.
    Args head(args.begin(), args.begin() + static_cast<long>(c.expected.size()));
    EXPECT_EQ(head, c.expected);
    EXPECT_EQ(args[c.expected.size()], "-filter_complex");
  }
}

// Input options apply to the input that follows them: each clip's trims stand right before its
// own "-i", and the music's loop before the music, after every clip.
TEST(ConcatArgs, EachClipsTrimsPrecedeItsInputAndTheMusicComesLast) {
  // Clip 0 has both trims, clip 1 none, and clip 2 only an end, which still gives "-t 2.000". The
  // looped music becomes input 3, after all three clips.
  std::vector<ConcatSegment> segs{{1.5, 4.0, "/c/0.mp4", none, 2.5, true},
                                  segment("/c/1.mp4", 3, false),
                                  {none, 2.0, "/c/2.mp4", none, 2, true}};
  auto audio = music(MusicBehavior::loop, 30, 70, false);
  Args args = build_render_args(segs, "/out/x.mp4", 640, 360, ScaleMode::fit, audio);
  std::string graph = build_filter_graph(segs, 640, 360, ScaleMode::fit, audio);
  EXPECT_EQ(args, concat({"-ss", "1.500", "-t", "2.500", "-i", "/c/0.mp4", "-i", "/c/1.mp4", "-t",
                          "2.000", "-i", "/c/2.mp4", "-stream_loop", "-1", "-i", "/music/bed.mp3",
                          "-filter_complex", graph},
                         kOutputArgs));
}

// 3 × 4 s = 12 s, so the music is padded and trimmed to 12 × 44100 = 529200 samples. The
// two-second fade starts at 12 − 2 = 10.
TEST(ConcatArgs, ThreeClipsWithLoopedMusicAndFade) {
  std::vector<ConcatSegment> segs{segment("/c/0.mp4", 4, true), segment("/c/1.mp4", 4, true),
                                  segment("/c/2.mp4", 4, true)};
  auto audio = music(MusicBehavior::loop, 30, 70, true);
  Args args = build_render_args(segs, "/out/x.mp4", 1080, 1920, ScaleMode::fit, audio);
  std::string graph = build_filter_graph(segs, 1080, 1920, ScaleMode::fit, audio);
  EXPECT_EQ(args, concat({"-i", "/c/0.mp4", "-i", "/c/1.mp4", "-i", "/c/2.mp4", "-stream_loop",
                          "-1", "-i", "/music/bed.mp3", "-filter_complex", graph},
                         kOutputArgs));
  // The mix is trimmed again after the limiter, so the output is never longer than the clips.
  const std::string tail =
      "[v0][a0][v1][a1][v2][a2]concat=n=3:v=1:a=1[vout][aconcat];[aconcat]volume=0.7[aclip];"
      "[3:a]volume=0.3,apad=whole_len=529200,atrim=end_sample=529200[amusic];"
      "[aclip][amusic]amix=inputs=2:duration=longest:normalize=0,"
      "alimiter=limit=0.891251:level=0:latency=1,asetpts=N/SR/TB,atrim=end_sample=529200[amixed];"
      "[amixed]afade=t=out:st=10:d=2[aout]";
  ASSERT_GE(graph.size(), tail.size());
  EXPECT_EQ(graph.substr(graph.size() - tail.size()), tail);
  // Each clip's picture chain is numbered by its input, so the second chain opens with [1:v].
  EXPECT_THAT(graph,
              ::testing::StartsWith("[0:v]scale=1080:1920:force_original_aspect_ratio=decrease,"
                                    "pad=1080:1920:(ow-iw)/2:(oh-ih)/2:black,setsar=1,"
                                    "setpts=PTS-STARTPTS,fps=30,format=yuv420p,"
                                    "tpad=stop=120:stop_mode=clone,trim=end_frame=120[v0];"
                                    "[1:v]"));
}

// The fade is two seconds and starts at the total length minus 2. A total of exactly 2 s, whether
// from one clip or two, gets anull.
TEST(ConcatArgs, FadeOnlyWhenLongerThanTwoSecondsAndWithMusic) {
  struct Case {
    std::vector<double> lengths;
    bool fade;
    bool with_music;
    std::string last_chain;
  };
  // 7.3 + 0.1 − 2 prints as the shortest text that reads back as the same double. Without music,
  // the clip volume alone ends the graph and there is no fade, even when fade is asked for.
  const Case cases[] = {
      {{2.0}, true, true, "[amixed]anull[aout]"},
      {{1.0, 1.0}, true, true, "[amixed]anull[aout]"},
      {{2.5}, true, true, "[amixed]afade=t=out:st=0.5:d=2[aout]"},
      {{12.5}, true, true, "[amixed]afade=t=out:st=10.5:d=2[aout]"},
      {{7.3, 0.1}, true, true, "[amixed]afade=t=out:st=5.3999999999999995:d=2[aout]"},
      {{6.0}, false, true, "[amixed]anull[aout]"},
      {{6.0}, true, false, "[a0]volume=0.7[aout]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    std::vector<ConcatSegment> segs;
    for (double l : c.lengths) segs.push_back(segment("/c.mp4", l, true));
    auto audio = music(MusicBehavior::play_once, 100, 70, c.fade);
    // Dropping only the path keeps the volumes and fade flag, which shows that the missing music
    // alone decides the last chain.
    if (!c.with_music) audio.music_path.reset();
    std::string graph = build_filter_graph(segs, 640, 360, ScaleMode::fit, audio);
    // Everything after the last semicolon is the chain that produces [aout].
    EXPECT_EQ(graph.substr(graph.rfind(';') + 1), c.last_chain);
  }
}

// In trim mode the music is neither looped nor padded, and the mix stops at the shorter input. The
// result is still trimmed to the clips' 220500 samples.
TEST(ConcatArgs, TrimModeHasNoLoopAndShortestMix) {
  std::vector<ConcatSegment> segs{segment("/c.mp4", 5, true)};
  auto audio = music(MusicBehavior::trim, 150, 100, false);
  Args args = build_render_args(segs, "/out/x.mp4", 640, 360, ScaleMode::fit, audio);
  EXPECT_EQ(Args(args.begin(), args.begin() + 4), (Args{"-i", "/c.mp4", "-i", "/music/bed.mp3"}));
  EXPECT_THAT(args, ::testing::Not(::testing::Contains("-stream_loop")));
  // Index 5 is the graph, after two inputs and "-filter_complex".
  EXPECT_THAT(args[5],
              ::testing::EndsWith(";[a0]volume=1[aclip];[1:a]volume=1.5[amusic];"
                                  "[aclip][amusic]amix=inputs=2:duration=shortest:normalize=0,"
                                  "alimiter=limit=0.891251:level=0:latency=1,asetpts=N/SR/TB,"
                                  "atrim=end_sample=220500[amixed];"
                                  "[amixed]anull[aout]"));
}

// Music that plays once is padded with silence to the clips' 5 s, and the mix runs to the longer
// input.
TEST(ConcatArgs, PlayOnceHasNoLoopAndMusicAsLongAsTheClips) {
  auto audio = music(MusicBehavior::play_once, 5, 100, false);
  Args args =
      build_render_args({segment("/c.mp4", 5, true)}, "/o.mp4", 640, 360, ScaleMode::fit, audio);
  EXPECT_EQ(Args(args.begin(), args.begin() + 4), (Args{"-i", "/c.mp4", "-i", "/music/bed.mp3"}));
  EXPECT_THAT(args[5], ::testing::HasSubstr(
                           "[1:a]volume=0.05,apad=whole_len=220500,atrim=end_sample=220500[amusic];"
                           "[aclip][amusic]amix=inputs=2:duration=longest:"));
}

// Without music the concat output goes straight through the clip volume to [aout], with no mix and
// no fade. The silent second clip's 3 s of silence is 132300 samples.
TEST(ConcatArgs, AudioSettingsWithoutMusic) {
  AudioSettings audio{none, 30, 70, true, MusicBehavior::loop};
  std::vector<ConcatSegment> segs{segment("/a.mp4", 3, true), segment("/b.mp4", 3, false)};
  Args args = build_render_args(segs, "/out/x.mp4", 640, 360, ScaleMode::fit, audio);
  EXPECT_EQ(Args(args.begin(), args.begin() + 5),
            (Args{"-i", "/a.mp4", "-i", "/b.mp4", "-filter_complex"}));
  EXPECT_THAT(args[5],
              ::testing::EndsWith(
                  "[0:a]aformat=sample_fmts=fltp:sample_rates=44100:channel_layouts=stereo,"
                  "asetpts=N/SR/TB,apad=whole_len=132300,atrim=end_sample=132300[a0];"
                  "anullsrc=r=44100:cl=stereo,atrim=duration=3,apad=whole_len=132300,atrim="
                  "end_sample=132300[a1];"
                  "[v0][a0][v1][a1]concat=n=2:v=1:a=1[vout][aconcat];[aconcat]volume=0.7[aout]"));
}

// The sound is moved onto its picture's clock, which starts at zero: by the samples it begins
// after the picture (silence in front) or before it (its head cut).
TEST(ConcatArgs, SoundIsLinedUpWithItsPicture) {
  // A positive delay puts that many samples of silence before the sound on all channels. A
  // negative one cuts that many samples from its head. A clip without sound ignores the delay.
  struct Case {
    const char* name;
    bool has_audio;
    std::int64_t delay;
    std::string chain;
  };
  const std::string head =
      "[0:a]aformat=sample_fmts=fltp:sample_rates=44100:channel_layouts=stereo";
  const std::string tail = ",apad=whole_len=44100,atrim=end_sample=44100[a0]";
  const Case cases[] = {
      {"together", true, 0, head + ",asetpts=N/SR/TB" + tail},
      {"sound late", true, 3352, head + ",adelay=delays=3352S:all=1,asetpts=N/SR/TB" + tail},
      {"sound early", true, -1028, head + ",atrim=start_sample=1028,asetpts=N/SR/TB" + tail},
      {"no sound", false, 3352, "anullsrc=r=44100:cl=stereo,atrim=duration=1" + tail},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConcatSegment s = segment("/c.mp4", 1, c.has_audio);
    s.sound_delay_samples = c.delay;
    EXPECT_THAT(build_filter_graph({s}, 640, 360, ScaleMode::fit, none),
                ::testing::HasSubstr("[v0];" + c.chain + ";[v0]null[vout]"));
  }
}

// A length of zero gives an empty chain: no silence and no padding.
TEST(ConcatArgs, UnprobeableClipIsZeroSecondsOfSilence) {
  // What probe_segments makes of a clip that cannot be probed and has no end trim.
  std::vector<ConcatSegment> segs{segment("/missing.mp4", 0, false)};
  EXPECT_THAT(build_filter_graph(segs, 640, 360, ScaleMode::fit, none),
              ::testing::HasSubstr(";anullsrc=r=44100:cl=stereo,atrim=duration=0,apad=whole_len=0,"
                                   "atrim=end_sample=0[a0];"));
}

// 7.3 − 1.1 is 6.199999999999999 as a double. Multiplied by 44100 it falls just short of 273420,
// so the sample count is rounded rather than truncated.
TEST(ConcatArgs, SilenceAndVolumesUsePlainShortestText) {
  std::vector<ConcatSegment> segs{segment("/a.mp4", 7.3 - 1.1, false)};
  AudioSettings audio{none, 100, 30, false, MusicBehavior::loop};
  EXPECT_THAT(build_filter_graph(segs, 640, 360, ScaleMode::fit, audio),
              ::testing::EndsWith(
                  "atrim=duration=6.199999999999999,apad=whole_len=273420,atrim=end_sample=273420["
                  "a0];[v0]null[vout];[a0]volume=0.3[aout]"));
}

// Adding in order gives 0.6000000000000001, while 0.1 + (0.2 + 0.3) gives 0.6. The exact
// comparison therefore checks the order of addition.
TEST(ConcatArgs, PlannedLengthAddsInSegmentOrder) {
  std::vector<ConcatSegment> segs{segment("/a", 0.1, true), segment("/b", 0.2, true),
                                  segment("/c", 0.3, true)};
  EXPECT_EQ(planned_length(segs), (0.1 + 0.2) + 0.3);
}

// Each segment's frames are the difference between the rounded frame numbers of its end and its
// start. Rounding errors therefore never build up across joins.
TEST(ConcatArgs, EachJoinLiesOnTheFrameNearestItsPlannedTime) {
  struct Case {
    const char* name;
    std::vector<double> lengths;
    std::vector<std::uint64_t> frames;
  };
  // For the binary fractions case, the joins fall at 27, 30 and 216 (215.99…), giving 27, 3 and
  // 186 frames. A length whose frame count would not fit is held at 9000000000000 frames.
  const Case cases[] = {
      {"whole frames", {5.0, 5.0, 5.0}, {150, 150, 150}},
      {"binary fractions", {0.9, 0.1, 7.3 - 1.1}, {27, 3, 186}},
      // 30.45 frames each: the joins at 30.45, 60.9 and 91.35 go to 30, 61 and 91.
      {"fractions carried", {1.015, 1.015, 1.015}, {30, 31, 30}},
      {"half way rounds up", {0.05, 0.05}, {2, 1}},
      {"empty segments", {0.0, 1.0, 0.0}, {0, 30, 0}},
      {"shorter than half a frame", {0.01, 0.01, 0.01}, {0, 1, 0}},
      {"too long to count", {1e300}, {9000000000000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ConcatSegment> segs;
    for (double l : c.lengths) segs.push_back(segment("/c.mp4", l, true));
    EXPECT_EQ(segment_frames(segs), c.frames);
  }
}

}  // namespace
}  // namespace morvale
