// Probes with the real ffprobe on generated clips, and with stand-in tools for the failures and
// the report shapes the real one does not produce.
#include <gtest/gtest.h>

#include "commands/media.hpp"
#include "ffmpeg/media_tools.hpp"
#include "support/fixtures.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using testing::child_pids;
using testing::ClipSpec;
using testing::make_clip;
using testing::TempDir;
using testing::write_file;
using testing::write_script;

// A bare tool name rather than a path, used for every run of the real ffprobe.
const fs::path kFfprobe = "ffprobe";

// A stand-in ffprobe that prints report and exits 0.
fs::path fake_probe(const TempDir& dir, const std::string& report) {
  // The quoted heredoc delimiter makes the shell print the report literally, with no $ expansion
  // or backslash handling, so any JSON text can be passed through.
  return write_script(dir / "ffprobe", "cat <<'REPORT'\n" + report + "\nREPORT\n");
}

// The rate is compared exactly with 30000/1001 as a double, while the duration gets 0.1 s of slack
// for the container's rounding.
TEST(ProbeClip, ReadsAVideoWithSound) {
  TempDir dir;
  auto clip = make_clip(dir / "hook.mp4",
                        {.width = 320, .height = 240, .fps = "30000/1001", .duration_secs = 1});
  auto info = probe_clip_info(kFfprobe, clip.string());
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->path, clip.string());
  EXPECT_EQ(info->width, 320u);
  EXPECT_EQ(info->height, 240u);
  EXPECT_EQ(info->codec, "h264");
  EXPECT_EQ(info->fps, 30000.0 / 1001.0);
  EXPECT_TRUE(info->has_audio);
  EXPECT_NEAR(info->duration_secs, 1.0, 0.1);
}

// get_clip_info takes the ffprobe path from the AppState and reads the clip as probe_clip_info
// does; an integer rate "25" reads as 25.0.
TEST(ProbeClip, ReadsAVideoWithoutSoundThroughTheAppState) {
  TempDir dir;
  auto clip =
      make_clip(dir / "silent.mp4",
                {.audio = false, .width = 160, .height = 120, .fps = "25", .duration_secs = 2});
  AppState state;
  state.ffprobe_path = kFfprobe;
  auto info = get_clip_info(state, clip.string());
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->width, 160u);
  EXPECT_EQ(info->height, 120u);
  EXPECT_EQ(info->fps, 25.0);
  EXPECT_FALSE(info->has_audio);
  EXPECT_NEAR(info->duration_secs, 2.0, 0.1);
}

// The default sound-only m4a is aac at 44100 Hz in stereo. The clip probe refuses a file with no
// video stream, giving a text of its own.
TEST(ProbeAudio, ReadsSoundOnlyFilesAndTheClipProbeRefusesThem) {
  TempDir dir;
  auto wav = make_clip(dir / "music.wav",
                       {.video = false, .duration_secs = 1.5, .sample_rate = 48000, .channels = 1});
  auto info = probe_audio_info(kFfprobe, wav.string());
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->path, wav.string());
  EXPECT_EQ(info->codec, "pcm_s16le");
  EXPECT_EQ(info->sample_rate, 48000u);
  EXPECT_EQ(info->channels, 1u);
  EXPECT_NEAR(info->duration_secs, 1.5, 0.01);

  auto m4a = make_clip(dir / "music.m4a", {.video = false, .duration_secs = 1});
  auto aac = probe_audio_info(kFfprobe, m4a.string());
  ASSERT_TRUE(aac) << aac.error();
  EXPECT_EQ(aac->codec, "aac");
  EXPECT_EQ(aac->sample_rate, 44100u);
  EXPECT_EQ(aac->channels, 2u);

  auto clip = probe_clip_info(kFfprobe, wav.string());
  ASSERT_FALSE(clip);
  EXPECT_EQ(clip.error(), "No video stream found");
}

// A cover picture in an mp3 or m4a does not count as a video stream for the clip probe, while the
// audio probe still reads the sound.
TEST(ProbeClip, CoverArtOfASoundFileIsNoVideo) {
  TempDir dir;
  AppState state;
  state.ffprobe_path = kFfprobe;
  for (const char* name : {"song.mp3", "song.m4a"}) {
    SCOPED_TRACE(name);
    auto song = make_clip(dir / name, {.video = false, .cover = true});
    auto info = get_clip_info(state, song.string());
    ASSERT_FALSE(info);
    EXPECT_EQ(info.error(), "No video stream found");
    auto audio = probe_audio_info(kFfprobe, song.string());
    EXPECT_TRUE(audio) << audio.error();
  }
}

TEST(ProbeAudio, ReadsTheSoundOfAVideoAndRefusesASilentOne) {
  TempDir dir;
  auto with = probe_audio_info(kFfprobe, make_clip(dir / "with.mp4").string());
  ASSERT_TRUE(with) << with.error();
  EXPECT_EQ(with->codec, "aac");
  auto without =
      probe_audio_info(kFfprobe, make_clip(dir / "without.mp4", {.audio = false}).string());
  ASSERT_FALSE(without);
  // The audio probe's refusal text differs from the clip probe's "No video stream found".
  EXPECT_EQ(without.error(), "No audio stream found in file");
}

TEST(Probes, ToolFailuresGiveTheirMessages) {
  TempDir dir;
  struct Case {
    std::string name;
    std::string script;  // empty: no tool at all
    std::string error;
  } cases[] = {
      {"missing binary", "", "Failed to run ffprobe: No such file or directory (os error 2)"},
      {"non-zero exit", "echo 'bad input' >&2\nexit 1\n", "ffprobe failed: bad input\n"},
      {"killed", "kill -KILL $$\n", "ffprobe failed: "},
      {"not JSON", "echo 'not json'\n",
       "Failed to parse ffprobe output: expected ident at line 1 column 2"},
      {"empty output", "exit 0\n",
       "Failed to parse ffprobe output: EOF while parsing a value at line 1 column 0"},
      {"no streams", "echo '{\"format\":{}}'\n", "No streams in ffprobe output"},
      {"streams not a list", "echo '{\"streams\":{}}'\n", "No streams in ffprobe output"},
      {"report not an object", "echo '[1]'\n", "No streams in ffprobe output"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    // Each row gets its own tool name from its index, so row 0 uses "tool-0". The missing-binary
    // row never writes its file, so starting it fails.
    fs::path tool = dir / ("tool-" + std::to_string(&c - cases));
    if (!c.script.empty()) write_script(tool, c.script);
    auto clip = probe_clip_info(tool, "/any/clip.mp4");
    ASSERT_FALSE(clip) << c.name;
    EXPECT_EQ(clip.error(), c.error) << c.name;
    auto audio = probe_audio_info(tool, "/any/song.mp3");
    ASSERT_FALSE(audio) << c.name;
    EXPECT_EQ(audio.error(), c.error) << c.name;
  }
  // No child process may be left over, so every failed run was reaped.
  EXPECT_EQ(child_pids(), std::vector<int>{});
}

TEST(Probes, PassTheFixedArgumentsAndThePath) {
  TempDir dir;
  auto tool =
      write_script(dir / "ffprobe",
                   "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\necho '{\"streams\":[]}'\n");
  auto info = probe_clip_info(tool, "/clips/my clip.mp4");
  ASSERT_FALSE(info);
  EXPECT_EQ(info.error(), "No video stream found");
  EXPECT_EQ(testing::read_file(dir / "args"),
            "-v\nquiet\n-print_format\njson\n-show_format\n-show_streams\n/clips/my clip.mp4\n");
}

// info is the expected ClipInfo, compared as a whole, in the order path, duration, width, height,
// fps, codec, has_audio.
struct ReportCase {
  std::string name;
  std::string streams;  // the members of "streams"
  std::string format;   // the "format" member, or empty for none
  std::string error;    // empty: the probe succeeds
  ClipInfo info;
};

// The first video stream not marked attached_pic is used, and later ones are ignored. has_audio is
// set by an audio stream anywhere in the list. The codec defaults to "unknown", and fps and
// duration default to 0; a "0/0" rate also gives 0. Fields of the wrong JSON type count as absent.
TEST(ProbeClip, ReadsTheReportAsTheRulesSay) {
  // Only the shared opening of a video stream; each row adds its own members and the closing
  // brace.
  const std::string v = R"({"codec_type":"video","width":640,"height":360)";
  ReportCase cases[] = {
      {"all fields",
       v + R"(,"codec_name":"vp9","avg_frame_rate":"30000/1001"}, {"codec_type":"audio"})",
       R"({"duration":"3.5"})",
       "",
       {"p", 3.5, 640, 360, 30000.0 / 1001.0, "vp9", true}},
      {"defaults", v + "}", "", "", {"p", 0, 640, 360, 0, "unknown", false}},
      {"audio before video",
       R"({"codec_type":"audio"}, )" + v + "}",
       "",
       "",
       {"p", 0, 640, 360, 0, "unknown", true}},
      {"0/0 rate",
       v + R"(,"avg_frame_rate":"0/0"})",
       "",
       "",
       {"p", 0, 640, 360, 0, "unknown", false}},
      {"stream duration",
       v + R"(,"duration":"12.5"})",
       "{}",
       "",
       {"p", 12.5, 640, 360, 0, "unknown", false}},
      {"format duration first",
       v + R"(,"duration":"12.5"})",
       R"({"duration":"2"})",
       "",
       {"p", 2, 640, 360, 0, "unknown", false}},
      {"unusable format duration",
       v + R"(,"duration":"4"})",
       R"({"duration":"N/A"})",
       "",
       {"p", 4, 640, 360, 0, "unknown", false}},
      {"number durations ignored",
       v + R"(,"duration":4})",
       R"({"duration":2})",
       "",
       {"p", 0, 640, 360, 0, "unknown", false}},
      {"later video ignored",
       v + R"(,"codec_name":"h264"}, {"codec_type":"video","codec_name":"png"})",
       "",
       "",
       {"p", 0, 640, 360, 0, "h264", false}},
      {"wrong types are absent",
       v + R"(,"codec_name":7,"avg_frame_rate":25,"codec_type":"video"})",
       "[]",
       "",
       {"p", 0, 640, 360, 0, "unknown", false}},
      {"no video",
       R"({"codec_type":"audio"},{"codec_type":"subtitle"})",
       "",
       "No video stream found",
       {}},
      {"empty list", "", "", "No video stream found", {}},
      {"only a cover picture",
       R"({"codec_type":"audio"},)" + v +
           R"(,"codec_name":"mjpeg","disposition":{"attached_pic":1}})",
       "",
       "No video stream found",
       {}},
      {"cover picture before the video",
       v + R"(,"codec_name":"png","disposition":{"default":0,"attached_pic":1}},)" + v +
           R"(,"codec_name":"h264","disposition":{"attached_pic":0}})",
       "",
       "",
       {"p", 0, 640, 360, 0, "h264", false}},
      {"missing width",
       R"({"codec_type":"video","height":360},{"codec_type":"video","width":1,"height":1})",
       "",
       "Missing video width",
       {}},
      {"fractional width",
       R"({"codec_type":"video","width":1920.0,"height":1080})",
       "",
       "Missing video width",
       {}},
      {"exponent width",
       R"({"codec_type":"video","width":1e3,"height":1080})",
       "",
       "Missing video width",
       {}},
      {"negative width",
       R"({"codec_type":"video","width":-1,"height":1080})",
       "",
       "Missing video width",
       {}},
      {"text width",
       R"({"codec_type":"video","width":"1920","height":1080})",
       "",
       "Missing video width",
       {}},
      {"missing height", R"({"codec_type":"video","width":1920})", "", "Missing video height", {}},
      {"null height",
       R"({"codec_type":"video","width":1920,"height":null})",
       "",
       "Missing video height",
       {}},
  };
  // The duration comes from the format's string duration when it parses, otherwise from the
  // stream's string duration. Numeric durations are ignored on both. Width and height must be
  // non-negative JSON integers on the chosen stream: 1920.0, 1e3, -1, "1920", a missing value and
  // null all fail, with no fallback to a later stream.
  for (auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    TempDir dir;
    // For "defaults" this builds {"streams":[{"codec_type":"video","width":640,"height":360}]}. A
    // "format" member is added only when the row has one, so "{}" and "[]" give a format without a
    // usable duration.
    std::string report = R"({"streams":[)" + c.streams + "]" +
                         (c.format.empty() ? "" : R"(,"format":)" + c.format) + "}";
    auto info = probe_clip_info(fake_probe(dir, report), "p");
    if (!c.error.empty()) {
      ASSERT_FALSE(info) << c.name;
      EXPECT_EQ(info.error(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(info) << c.name << ": " << info.error();
    EXPECT_EQ(*info, c.info) << c.name;
  }
}

// sample_rate must be a decimal string, with at most one leading '+', that fits in 32 unsigned
// bits; 4294967295 is kept, while 4294967296 and every other form give 0. channels must be a JSON
// integer, so -2 and 2.0 give 0. The format's string duration wins over the stream's (7.25 rather
// than 9).
TEST(ProbeAudio, ReadsTheReportAsTheRulesSay) {
  struct Case {
    std::string name;
    std::string stream;  // members of the audio stream after "codec_type"
    std::string format;
    AudioInfo info;
  } cases[] = {
      {"all fields",
       R"("codec_name":"mp3","sample_rate":"48000","channels":2,"duration":"9")",
       R"({"duration":"7.25"})",
       {"a", 7.25, "mp3", 48000, 2}},
      {"defaults", "", "", {"a", 0, "unknown", 0, 0}},
      {"stream duration", R"("duration":"9")", "", {"a", 9, "unknown", 0, 0}},
      {"plus sign", R"("sample_rate":"+48000")", "", {"a", 0, "unknown", 48000, 0}},
      {"fraction", R"("sample_rate":"48000.0")", "", {"a", 0, "unknown", 0, 0}},
      {"number", R"("sample_rate":48000)", "", {"a", 0, "unknown", 0, 0}},
      {"too large", R"("sample_rate":"4294967296")", "", {"a", 0, "unknown", 0, 0}},
      {"largest", R"("sample_rate":"4294967295")", "", {"a", 0, "unknown", 4294967295u, 0}},
      {"two signs", R"("sample_rate":"++1")", "", {"a", 0, "unknown", 0, 0}},
      {"negative", R"("sample_rate":"-1","channels":-2)", "", {"a", 0, "unknown", 0, 0}},
      {"blank", R"("sample_rate":" 1","channels":2.0)", "", {"a", 0, "unknown", 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    TempDir dir;
    // Every report puts a video stream before the audio one, so the audio probe must pass over it.
    // The row's members follow "codec_type" after a comma when there are any.
    std::string report = R"({"streams":[{"codec_type":"video"},{"codec_type":"audio")" +
                         (c.stream.empty() ? "" : "," + c.stream) + "}]" +
                         (c.format.empty() ? "" : R"(,"format":)" + c.format) + "}";
    auto info = probe_audio_info(fake_probe(dir, report), "a");
    ASSERT_TRUE(info) << c.name << ": " << info.error();
    EXPECT_EQ(*info, c.info) << c.name;
  }
}

// Spaces, quotes, non-ASCII text, a leading '-', a lone "-" and a "concat:" prefix each mean
// something else to a shell or to ffprobe's input naming, yet each must be probed as the plain
// file copied here.
TEST(Probes, AwkwardPathsAreProbedAsTheFilesTheyName) {
  TempDir dir;
  auto source = make_clip(dir / "source.mp4");
  const std::string names[] = {
      "with spaces.mp4", "it's \"quoted\".mp4", "clip é 中文.mp4", "-i.mp4", "-", "concat:x.mp4"};
  // The temporary folder is the current directory while `here` lives, so the relative names below
  // are created and probed there.
  testing::InFolder here(dir.path());
  for (const auto& name : names) {
    fs::copy_file(source, name);
    // Relative on purpose: a leading "-" must not reach ffprobe as an option.
    auto info = probe_clip_info(kFfprobe, name);
    ASSERT_TRUE(info) << name << ": " << info.error();
    EXPECT_EQ(info->path, name);
    // Every copy is of the default clip, which is 160 pixels wide.
    EXPECT_EQ(info->width, 160u);
    auto audio = probe_audio_info(kFfprobe, name);
    ASSERT_TRUE(audio) << name << ": " << audio.error();
    EXPECT_EQ(audio->path, name);
  }
}

// ffprobe rejects text, empty and missing files with a non-zero exit. Because it runs with "-v
// quiet", its stderr is empty and the message ends right after "ffprobe failed: ".
TEST(Probes, FilesThatAreNotMediaFail) {
  TempDir dir;
  const fs::path files[] = {
      write_file(dir / "notes.mp4", "these are not the frames you are looking for\n"),
      write_file(dir / "empty.mp4", ""), dir / "missing.mp4"};
  for (const auto& file : files) {
    auto info = probe_clip_info(kFfprobe, file.string());
    ASSERT_FALSE(info) << file;
    EXPECT_EQ(info.error(), "ffprobe failed: ") << file;
    auto audio = probe_audio_info(kFfprobe, file.string());
    ASSERT_FALSE(audio) << file;
    EXPECT_EQ(audio.error(), "ffprobe failed: ") << file;
  }
  // Every failed run must have been reaped.
  EXPECT_EQ(child_pids(), std::vector<int>{});
}

}  // namespace
}  // namespace morvale
