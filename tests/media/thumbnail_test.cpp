// Thumbnails and the poster embed with the real ffmpeg, and their failure paths.
#include <gtest/gtest.h>

#include "commands/media.hpp"
#include "ffmpeg/media_tools.hpp"
#include "support/fixtures.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using testing::child_pids;
using testing::make_clip;
using testing::make_image;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
using testing::write_script;

AppState real_tools() {
  AppState state;
  state.ffmpeg_path = "ffmpeg";
  state.ffprobe_path = "ffprobe";
  return state;
}

json::Value report_of(const fs::path& file) {
  auto parsed = json::parse(testing::ffprobe_report(file));
  if (!parsed) throw std::runtime_error(parsed.error());
  return std::move(parsed).value();
}

const json::Value& stream(const json::Value& report, size_t i) {
  return report.find("streams")->as_array().at(i);
}

TEST(Thumbnail, Is320WideJpegInFoldersMadeForIt) {
  TempDir dir;
  auto clip = make_clip(dir / "clip.mp4", {.width = 640, .height = 360});
  auto out = (dir / "thumbs/deeper/still/clip.jpg").string();
  auto made = generate_thumbnail(real_tools(), clip.string(), out);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, out);
  auto report = report_of(out);
  const auto& picture = stream(report, 0);
  EXPECT_EQ(picture.find("codec_name")->as_string(), "mjpeg");
  EXPECT_EQ(picture.find("width")->as_unsigned(), 320u);
  EXPECT_EQ(picture.find("height")->as_unsigned(), 180u);
}

TEST(Thumbnail, KeepsTheHeightEvenAndOverwritesAnOldFile) {
  TempDir dir;
  // 320 * 120 / 210 = 182.857...: the height is made an even number of pixels.
  auto clip = make_clip(dir / "odd.mp4", {.audio = false, .width = 210, .height = 120});
  auto out = write_file(dir / "odd.jpg", "stale");
  auto made = generate_thumbnail(real_tools(), clip.string(), out.string());
  ASSERT_TRUE(made) << made.error();
  auto report = report_of(out);
  EXPECT_EQ(stream(report, 0).find("width")->as_unsigned(), 320u);
  EXPECT_EQ(stream(report, 0).find("height")->as_unsigned() % 2, 0u);
  EXPECT_NE(read_file(out), "stale");
}

TEST(Thumbnail, AwkwardPathsWork) {
  TempDir dir;
  auto clip = make_clip(dir / "it's a \"clip\" é.mp4");
  auto out = (dir / "-thumbs/-i.jpg").string();
  auto made = generate_thumbnail(real_tools(), clip.string(), out);
  ASSERT_TRUE(made) << made.error();
  EXPECT_TRUE(fs::is_regular_file(out));

  // Relative names beginning with "-" stay file names.
  fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  fs::copy_file(clip, "-y.mp4");
  auto relative = generate_thumbnail(real_tools(), "-y.mp4", "-vf.jpg");
  fs::current_path(previous);
  ASSERT_TRUE(relative) << relative.error();
  EXPECT_EQ(*relative, "-vf.jpg");
  EXPECT_TRUE(fs::is_regular_file(dir / "-vf.jpg"));
}

TEST(Thumbnail, PassesTheFixedArguments) {
  TempDir dir;
  AppState state;
  state.ffmpeg_path =
      write_script(dir / "ffmpeg", "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\n");
  auto made = generate_thumbnail(state, "-in.mp4", "out.jpg");
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(read_file(dir / "args"),
            "-i\n./-in.mp4\n-vf\nscale=320:-2\n-vframes\n1\n-q:v\n5\n-y\nout.jpg\n");
}

TEST(Thumbnail, FailuresGiveTheirMessages) {
  TempDir dir;
  auto clip = make_clip(dir / "clip.mp4");
  auto blocker = write_file(dir / "file", "x");

  auto folder = generate_thumbnail(real_tools(), clip.string(), (blocker / "sub/t.jpg").string());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), "Failed to create thumbnail directory: Not a directory (os error 20)");

  // Cut at the NUL, the path would make ffmpeg overwrite the clip itself.
  auto nul =
      generate_thumbnail(real_tools(), clip.string(), clip.string() + std::string("\0.jpg", 5));
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error(), "Failed to create thumbnail directory: the path contains a NUL character");

  AppState missing;
  missing.ffmpeg_path = dir / "no-ffmpeg";
  auto spawn = generate_thumbnail(missing, clip.string(), (dir / "t.jpg").string());
  ASSERT_FALSE(spawn);
  EXPECT_EQ(spawn.error(),
            "Failed to spawn ffmpeg for thumbnail: No such file or directory (os error 2)");

  AppState failing;
  failing.ffmpeg_path =
      write_script(dir / "ffmpeg", "printf 'line one\\r\\nline two\\n' >&2\nexit 69\n");
  auto exit = generate_thumbnail(failing, clip.string(), (dir / "t.jpg").string());
  ASSERT_FALSE(exit);
  EXPECT_EQ(exit.error(), "Thumbnail generation failed: line one\r\nline two\n");
}

TEST(Thumbnail, InputsThatAreNotVideoFailWithFfmpegsWholeErrorText) {
  TempDir dir;
  const fs::path inputs[] = {write_file(dir / "notes.mp4", "plain text, not a video\n"),
                             write_file(dir / "empty.mp4", ""), dir / "missing.mp4"};
  for (const auto& input : inputs) {
    auto out = dir / "t.jpg";
    auto made = generate_thumbnail(real_tools(), input.string(), out.string());
    ASSERT_FALSE(made) << input;
    const std::string prefix = "Thumbnail generation failed: ffmpeg version ";
    EXPECT_EQ(made.error().substr(0, prefix.size()), prefix) << made.error();
    EXPECT_NE(made.error().find(input.string()), std::string::npos) << made.error();
    EXPECT_FALSE(fs::exists(out));
  }
  EXPECT_EQ(child_pids(), std::vector<int>{});
}

TEST(Poster, EmbedsAnAttachedPictureAndKeepsEveryStream) {
  TempDir dir;
  auto video = make_clip(dir / "ad_0001.mp4", {.width = 320, .height = 240, .duration_secs = 1});
  auto image = make_image(dir / "poster.jpg", 64, 48);
  auto done = embed_thumbnail("ffmpeg", video.string(), image.string());
  ASSERT_TRUE(done) << done.error();
  EXPECT_FALSE(fs::exists(dir / "ad_0001.mp4.tmp.mp4"));
  auto report = report_of(video);
  const auto& streams = report.find("streams")->as_array();
  ASSERT_EQ(streams.size(), 3u);
  EXPECT_EQ(streams[0].find("codec_name")->as_string(), "h264");
  EXPECT_EQ(streams[0].find("disposition")->find("attached_pic")->as_unsigned(), 0u);
  EXPECT_EQ(streams[1].find("codec_name")->as_string(), "aac");
  EXPECT_EQ(streams[2].find("codec_name")->as_string(), "mjpeg");
  EXPECT_EQ(streams[2].find("width")->as_unsigned(), 64u);
  EXPECT_EQ(streams[2].find("disposition")->find("attached_pic")->as_unsigned(), 1u);
  // The picture is an addition: the clip is still what the probe reads.
  auto info = probe_clip_info("ffprobe", video.string());
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->width, 320u);
  EXPECT_EQ(info->codec, "h264");
}

TEST(Poster, WorksOnAwkwardPaths) {
  TempDir dir;
  auto video = make_clip(dir / "-ad \"1\" é.mp4", {.audio = false});
  auto image = make_image(dir / "it's.png");
  fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  auto done = embed_thumbnail("ffmpeg", "-ad \"1\" é.mp4", "it's.png");
  fs::current_path(previous);
  ASSERT_TRUE(done) << done.error();
  auto report = report_of(video);
  ASSERT_EQ(report.find("streams")->as_array().size(), 2u);
  EXPECT_EQ(stream(report, 1).find("disposition")->find("attached_pic")->as_unsigned(), 1u);
  EXPECT_FALSE(fs::exists(dir / "-ad \"1\" é.mp4.tmp.mp4"));
}

TEST(Poster, ARejectedEmbedRemovesTheScratchFileAndKeepsTheVideo) {
  TempDir dir;
  auto video = make_clip(dir / "ad.mp4");
  const std::string before = read_file(video);
  auto done = embed_thumbnail("ffmpeg", video.string(), (dir / "no-poster.jpg").string());
  ASSERT_FALSE(done);
  const std::string prefix = "ffmpeg thumbnail embed failed: ";
  EXPECT_EQ(done.error().substr(0, prefix.size()), prefix);
  EXPECT_NE(done.error().find("no-poster.jpg"), std::string::npos) << done.error();
  EXPECT_LE(split_lines(done.error()).size(), 5u);
  EXPECT_EQ(read_file(video), before);
  EXPECT_FALSE(fs::exists(dir / "ad.mp4.tmp.mp4"));
}

TEST(Poster, TheErrorKeepsTheLastFiveLines) {
  TempDir dir;
  auto video = write_file(dir / "ad.mp4", "rendered");
  // Writes its output file (the last argument), then fails.
  auto tool = write_script(dir / "ffmpeg",
                           "for last; do :; done\necho partial > \"$last\"\n"
                           "printf '1\\n2\\n3\\r\\n4\\n5\\n6\\n7\\r\\n' >&2\nexit 1\n");
  auto done = embed_thumbnail(tool, video.string(), "poster.jpg");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "ffmpeg thumbnail embed failed: 3\n4\n5\n6\n7");
  EXPECT_EQ(read_file(video), "rendered");
  EXPECT_FALSE(fs::exists(dir / "ad.mp4.tmp.mp4"));
}

TEST(Poster, PassesTheFixedArguments) {
  TempDir dir;
  auto tool =
      write_script(dir / "ffmpeg", "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\nexit 3\n");
  auto done = embed_thumbnail(tool, "-ad.mp4", "p.jpg");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "ffmpeg thumbnail embed failed: ");
  EXPECT_EQ(read_file(dir / "args"),
            "-i\n./"
            "-ad.mp4\n-i\np.jpg\n-map\n0\n-map\n1\n-c\ncopy\n-c:v:1\nmjpeg\n-disposition:v:"
            "1\nattached_pic\n"
            "-y\n./-ad.mp4.tmp.mp4\n");
}

TEST(Poster, AFailedRenameLeavesBothFiles) {
  TempDir dir;
  // The "video" is a folder with content, so the scratch file cannot replace it.
  auto video = dir / "ad.mp4";
  fs::create_directories(video / "inside");
  auto tool = write_script(dir / "ffmpeg", "for last; do :; done\necho embedded > \"$last\"\n");
  auto done = embed_thumbnail(tool, video.string(), "poster.jpg");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(),
            "Failed to replace video with thumbnailed version: Is a directory (os error 21)");
  EXPECT_EQ(read_file(dir / "ad.mp4.tmp.mp4"), "embedded\n");
  EXPECT_TRUE(fs::is_directory(video / "inside"));
}

TEST(Poster, AMissingToolLeavesNothingBehind) {
  TempDir dir;
  auto video = write_file(dir / "ad.mp4", "rendered");
  auto done = embed_thumbnail(dir / "no-ffmpeg", video.string(), "poster.jpg");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(),
            "Failed to spawn ffmpeg for thumbnail: No such file or directory (os error 2)");
  EXPECT_EQ(read_file(video), "rendered");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace morvale
