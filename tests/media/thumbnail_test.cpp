// Thumbnails and the poster embed with the real ffmpeg, and their failure paths.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>

#include "commands/media.hpp"
#include "ffmpeg/media_tools.hpp"
#include "ffmpeg/output_placement.hpp"
#include "platform/scratch.hpp"
#include "support/env.hpp"
#include "support/fixtures.hpp"
#include "support/output_slot.hpp"
#include "support/small_disk.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using testing::child_pids;
using testing::error_of;
using testing::make_clip;
using testing::make_image;
using testing::names_in;
using testing::read_file;
using testing::ScopedEnv;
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

// Thumbnails go to the user's thumbnail folder, here inside a temp folder of the test's own.
class Thumbnail : public ::testing::Test {
 protected:
  TempDir dir;
  fs::path cache = dir / "cache";
  fs::path thumbs = cache / "com.tallowick.morvale" / "thumbnails";
  ScopedEnv xdg{"XDG_CACHE_HOME", cache.string()};
};

TEST_F(Thumbnail, Is320WideJpegInTheFolderMadeForIt) {
  auto clip = make_clip(dir / "clip.mp4", {.width = 640, .height = 360});
  auto out = (thumbs / "clip_1734000000000_1.jpg").string();
  auto made = generate_thumbnail(real_tools(), clip.string(), out);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(*made, out);
  auto report = report_of(out);
  const auto& picture = stream(report, 0);
  EXPECT_EQ(picture.find("codec_name")->as_string(), "mjpeg");
  EXPECT_EQ(picture.find("width")->as_unsigned(), 320u);
  EXPECT_EQ(picture.find("height")->as_unsigned(), 180u);
  // Only the thumbnail is left: the scratch file took its name.
  EXPECT_EQ(names_in(thumbs), std::vector<std::string>{"clip_1734000000000_1.jpg"});
}

TEST_F(Thumbnail, KeepsTheHeightEvenAndOverwritesAnOldFile) {
  // 320 * 120 / 210 = 182.857...: the height is made an even number of pixels.
  auto clip = make_clip(dir / "odd.mp4", {.audio = false, .width = 210, .height = 120});
  fs::create_directories(thumbs);
  auto out = write_file(thumbs / "odd.jpg", "stale");
  auto made = generate_thumbnail(real_tools(), clip.string(), out.string());
  ASSERT_TRUE(made) << made.error();
  auto report = report_of(out);
  EXPECT_EQ(stream(report, 0).find("width")->as_unsigned(), 320u);
  EXPECT_EQ(stream(report, 0).find("height")->as_unsigned() % 2, 0u);
  EXPECT_NE(read_file(out), "stale");
}

TEST_F(Thumbnail, AwkwardPathsWork) {
  auto clip = make_clip(dir / "it's a \"clip\" é.mp4");
  auto out = (thumbs / "-i.jpg").string();
  auto made = generate_thumbnail(real_tools(), clip.string(), out);
  ASSERT_TRUE(made) << made.error();
  EXPECT_TRUE(fs::is_regular_file(out));

  // A relative clip path, beginning with "-", is still the clip in the program's own folder.
  fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  fs::copy_file(clip, "-y.mp4");
  auto relative = generate_thumbnail(real_tools(), "-y.mp4", (thumbs / "-vf.jpg").string());
  fs::current_path(previous);
  ASSERT_TRUE(relative) << relative.error();
  EXPECT_TRUE(fs::is_regular_file(thumbs / "-vf.jpg"));
}

TEST_F(Thumbnail, PassesTheFixedArgumentsAndWritesInsideTheFolder) {
  AppState state;
  state.ffmpeg_path = write_script(
      dir / "ffmpeg",
      "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\npwd > \"$(dirname \"$0\")/pwd\"\n");
  auto made = generate_thumbnail(state, "/clips/-in.mp4", (thumbs / "out.jpg").string());
  ASSERT_TRUE(made) << made.error();
  const std::string args = read_file(dir / "args");
  const std::string fixed = "-i\n/clips/-in.mp4\n-vf\nscale=320:-2\n-vframes\n1\n-q:v\n5\n-y\n";
  ASSERT_EQ(args.substr(0, fixed.size()), fixed);
  // The output is a fresh scratch name of the folder ffmpeg starts in; it becomes out.jpg.
  EXPECT_TRUE(std::regex_match(args.substr(fixed.size()),
                               std::regex(R"(\./\.thumbnail-[0-9]+-[0-9]+\.jpg\n)")))
      << args;
  EXPECT_EQ(read_file(dir / "pwd"), thumbs.string() + "\n");
  EXPECT_EQ(names_in(thumbs), std::vector<std::string>{"out.jpg"});
}

TEST_F(Thumbnail, FailuresGiveTheirMessagesAndLeaveTheOldThumbnail) {
  auto clip = make_clip(dir / "clip.mp4");
  fs::create_directories(thumbs);
  auto old = write_file(thumbs / "t.jpg", "the older thumbnail");

  // Cut at the NUL, the path would make ffmpeg overwrite the clip itself.
  auto nul =
      generate_thumbnail(real_tools(), clip.string(), clip.string() + std::string("\0.jpg", 5));
  EXPECT_EQ(error_of(nul),
            "Failed to create thumbnail directory: the path contains a NUL character");

  AppState missing;
  missing.ffmpeg_path = dir / "no-ffmpeg";
  auto spawn = generate_thumbnail(missing, clip.string(), old.string());
  EXPECT_EQ(error_of(spawn),
            "Failed to spawn ffmpeg for thumbnail: No such file or directory (os error 2)");

  AppState failing;
  failing.ffmpeg_path = write_script(dir / "ffmpeg",
                                     "for last; do :; done\necho partial > \"$last\"\n"
                                     "printf 'line one\\r\\nline two\\n' >&2\nexit 69\n");
  auto exit = generate_thumbnail(failing, clip.string(), old.string());
  EXPECT_EQ(error_of(exit), "Thumbnail generation failed: line one\r\nline two\n");

  EXPECT_EQ(read_file(old), "the older thumbnail");
  EXPECT_EQ(names_in(thumbs), std::vector<std::string>{"t.jpg"});
}

TEST_F(Thumbnail, AFolderThatCannotBeMadeIsNamed) {
  auto clip = make_clip(dir / "clip.mp4");
  fs::create_directories(cache);
  write_file(cache / "com.tallowick.morvale", "a file in the way");
  auto made = generate_thumbnail(real_tools(), clip.string(), (thumbs / "t.jpg").string());
  EXPECT_EQ(error_of(made),
            "Failed to create thumbnail directory: not a folder of this user's own: " +
                (cache / "com.tallowick.morvale").string());
}

TEST_F(Thumbnail, InputsThatAreNotVideoFailWithFfmpegsErrorTextAfterItsBanner) {
  const fs::path inputs[] = {write_file(dir / "notes.mp4", "plain text, not a video\n"),
                             write_file(dir / "empty.mp4", ""), dir / "missing.mp4"};
  for (const auto& input : inputs) {
    auto out = thumbs / "t.jpg";
    auto made = generate_thumbnail(real_tools(), input.string(), out.string());
    ASSERT_FALSE(made) << input;
    const std::string prefix = "Thumbnail generation failed: ";
    EXPECT_EQ(made.error().substr(0, prefix.size()), prefix) << made.error();
    EXPECT_EQ(made.error().find("ffmpeg version "), std::string::npos) << made.error();
    EXPECT_EQ(made.error().find("configuration:"), std::string::npos) << made.error();
    EXPECT_NE(made.error().find(input.string()), std::string::npos) << made.error();
    EXPECT_EQ(names_in(thumbs), std::vector<std::string>{});
  }
  EXPECT_EQ(child_pids(), std::vector<int>{});
}

// Pictures asked for together come from one ffmpeg run (starting ffmpeg costs more than the
// picture), each of its own clip, and only the pictures are left in the folder.
TEST_F(Thumbnail, PicturesAskedTogetherComeFromOneRunEachOfItsOwnClip) {
  AppState state;
  state.ffmpeg_path =
      write_script(dir / "ffmpeg", "echo run >> \"$(dirname \"$0\")/runs\"\nexec ffmpeg \"$@\"\n");
  struct Case {
    fs::path clip;
    unsigned height;
  };
  const std::vector<Case> cases = {
      {make_clip(dir / "wide.mp4", {.width = 640, .height = 360}), 180},
      {make_clip(dir / "four-three.mov", {.audio = false, .width = 640, .height = 480}), 240},
      {make_clip(dir / "square.mkv", {.width = 200, .height = 200}), 320},
  };
  std::vector<ThumbnailRequest> requests;
  for (std::size_t i = 0; i < cases.size(); ++i)
    requests.push_back(
        {cases[i].clip.string(), (thumbs / ("clip_" + std::to_string(i) + ".jpg")).string()});
  auto made = generate_thumbnails(state, requests);
  ASSERT_EQ(made.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    ASSERT_TRUE(made[i]) << made[i].error();
    EXPECT_EQ(*made[i], requests[i].output_path);
    auto report = report_of(requests[i].output_path);
    EXPECT_EQ(stream(report, 0).find("codec_name")->as_string(), "mjpeg");
    EXPECT_EQ(stream(report, 0).find("width")->as_unsigned(), 320u) << cases[i].clip;
    EXPECT_EQ(stream(report, 0).find("height")->as_unsigned(), cases[i].height) << cases[i].clip;
  }
  EXPECT_EQ(read_file(dir / "runs"), "run\n");
  EXPECT_EQ(names_in(thumbs), (std::vector<std::string>{"clip_0.jpg", "clip_1.jpg", "clip_2.jpg"}));
}

// A board of a thousand clips keeps every core busy with probes and pictures for a minute: each
// tool runs below the program (in a scheduling group of its own), as a render does, so the window
// goes on painting and answering meanwhile.
TEST_F(Thumbnail, ProbesAndPicturesRunBelowTheProgram) {
  AppState state;
  const std::string note = "nice >> \"$(dirname \"$0\")/niceness\"\n";
  state.ffmpeg_path = write_script(dir / "ffmpeg", note + "exec ffmpeg \"$@\"\n");
  state.ffprobe_path = write_script(dir / "ffprobe", note + "exec ffprobe \"$@\"\n");
  const fs::path clip = make_clip(dir / "clip.mp4", {.width = 320, .height = 180});
  ASSERT_TRUE(get_clip_info(state, clip.string()));
  ASSERT_TRUE(generate_thumbnail(state, clip.string(), (thumbs / "one.jpg").string()));
  auto shared = generate_thumbnails(state, {{clip.string(), (thumbs / "a.jpg").string()},
                                            {clip.string(), (thumbs / "b.jpg").string()}});
  for (const auto& made : shared) ASSERT_TRUE(made) << made.error();
  const std::string below =
      std::to_string(std::min(::getpriority(PRIO_PROCESS, 0) + 10, 19)) + "\n";
  EXPECT_EQ(read_file(dir / "niceness"), below + below + below)
      << "the probe, a picture, a shared run";
}

// A request the shared run cannot take or does not make gets the answer a run of its own gives,
// word for word, and costs the others their pictures neither.
TEST_F(Thumbnail, ARequestTheSharedRunDoesNotMakeIsAnsweredAsOnItsOwn) {
  auto clip = make_clip(dir / "clip.mp4", {.width = 640, .height = 360});
  auto notes = write_file(dir / "notes.mp4", "plain text, not a video\n");
  auto sound = make_clip(dir / "song.m4a", {.video = false, .cover = true});
  fs::create_directories(thumbs);
  const std::vector<ThumbnailRequest> requests = {
      {clip.string(), (thumbs / "first.jpg").string()},
      {notes.string(), (thumbs / "notes.jpg").string()},
      {clip.string(), (thumbs / ".." / "outside.jpg").string()},
      {sound.string(), (thumbs / "song.jpg").string()},
      {(dir / "missing.mp4").string(), (thumbs / "missing.jpg").string()},
      {clip.string(), (thumbs / "last.jpg").string()},
  };
  auto made = generate_thumbnails(real_tools(), requests);
  ASSERT_EQ(made.size(), requests.size());
  for (std::size_t i : {0u, 5u}) {
    ASSERT_TRUE(made[i]) << made[i].error();
    EXPECT_EQ(stream(report_of(requests[i].output_path), 0).find("height")->as_unsigned(), 180u);
  }
  // The cover art of a sound file is what a run of its own pictures.
  ASSERT_TRUE(made[3]) << made[3].error();
  // ffmpeg names its reader by its address, which differs from run to run.
  const auto unplaced = [](const std::string& text) {
    return std::regex_replace(text, std::regex("@ 0x[0-9a-f]+"), "@ 0x");
  };
  for (std::size_t i : {1u, 2u, 4u}) {
    ASSERT_FALSE(made[i]) << requests[i].video_path;
    EXPECT_EQ(unplaced(made[i].error()),
              unplaced(error_of(generate_thumbnail(real_tools(), requests[i].video_path,
                                                   requests[i].output_path))));
  }
  EXPECT_EQ(names_in(thumbs), (std::vector<std::string>{"first.jpg", "last.jpg", "song.jpg"}));
  EXPECT_EQ(child_pids(), std::vector<int>{});
}

// On a full disk the text names the thumbnail folder and shows ffmpeg's cause, not its build.
TEST_F(Thumbnail, AFullDiskIsNamed) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  testing::SmallDisk disk;
  if (!disk.ok()) GTEST_SKIP() << "this machine lets no tmpfs be mounted on " << disk.path();
  auto clip = make_clip(dir / "big.mp4", {.width = 640, .height = 480});
  // The disk's own root is everyone's to write; the cache folder must be the user's alone.
  const fs::path cache_folder = disk.path() / "cache";
  fs::create_directory(cache_folder);
  fs::permissions(cache_folder, fs::perms::owner_all);
  ScopedEnv small_cache{"XDG_CACHE_HOME", cache_folder.string()};
  const fs::path folder = cache_folder / "com.tallowick.morvale" / "thumbnails";
  fs::create_directories(folder);
  fs::permissions(cache_folder / "com.tallowick.morvale", fs::perms::owner_all);
  fs::permissions(folder, fs::perms::owner_all);
  {
    // Whatever room is left goes to one file beside the folders.
    std::ofstream filler(cache_folder / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
           filler.flush()) {
    }
  }
  auto made = generate_thumbnail(real_tools(), clip.string(), (folder / "t.png").string());
  ASSERT_FALSE(made);
  const std::string head =
      "Thumbnail generation failed: the disk holding " + folder.string() + " is full\n";
  EXPECT_EQ(made.error().substr(0, head.size()), head) << made.error();
  EXPECT_EQ(made.error().find("ffmpeg version "), std::string::npos) << made.error();
  EXPECT_EQ(names_in(folder), std::vector<std::string>{});
}

// Where a project's clip id could take the picture: every path that is not a plain name
// directly in the thumbnail folder, as written or with links followed, is refused before
// anything is written.
TEST_F(Thumbnail, WritesNothingOutsideTheThumbnailFolder) {
  auto clip = make_clip(dir / "clip.mp4");
  const fs::path base = dir / "base";
  fs::create_directories(base);
  auto victim = write_file(base / "victim-photo.jpg", "the user's own picture");
  fs::create_directories(thumbs);
  fs::create_symlink(victim, thumbs / "linked.jpg");
  fs::create_symlink(base / "new.jpg", thumbs / "dangling.jpg");
  fs::create_directory_symlink(base, thumbs / "sub");
  const std::string climb = "/../../../../../../../../..";
  const std::string cases[] = {
      thumbs.string() + climb + base.string() + "/pwned/new/folder/evil.jpg",
      thumbs.string() + climb + base.string() + "/victim-photo.jpg",
      thumbs.string() + "/../victim-photo.jpg",
      (thumbs / "sub" / "victim-photo.jpg").string(),
      (thumbs / "sub" / "fresh.jpg").string(),
      (thumbs / "linked.jpg").string(),
      (thumbs / "dangling.jpg").string(),
      (thumbs / ".").string(),
      thumbs.string() + "/",
      (thumbs / "." / "t.jpg").string(),
      (cache / "com.tallowick.morvale" / ".." / "com.tallowick.morvale" / "thumbnails" / "t.jpg")
          .string(),
      (base / "t.jpg").string(),
      "t.jpg",
  };
  for (const auto& out : cases) {
    SCOPED_TRACE(out);
    auto made = generate_thumbnail(real_tools(), clip.string(), out);
    EXPECT_EQ(error_of(made),
              "Thumbnail path refused: " + out +
                  " is not a plain file name directly inside the thumbnail folder " +
                  thumbs.string());
  }
  EXPECT_EQ(read_file(victim), "the user's own picture");
  EXPECT_EQ(names_in(base), std::vector<std::string>{"victim-photo.jpg"});
  EXPECT_EQ(names_in(thumbs), (std::vector<std::string>{"dangling.jpg", "linked.jpg", "sub"}));
  EXPECT_FALSE(fs::exists(fs::current_path() / "t.jpg"));
}

// The user may keep the cache folder elsewhere through a link of their own; the folder it leads
// to is the thumbnail folder then, written as the page was told.
TEST_F(Thumbnail, FollowsTheUsersOwnLinkToTheCacheFolder) {
  auto clip = make_clip(dir / "clip.mp4");
  const fs::path real_cache = dir / "elsewhere" / "cache";
  fs::create_directories(real_cache);
  fs::create_directory_symlink(real_cache, cache);
  auto made = generate_thumbnail(real_tools(), clip.string(), (thumbs / "clip_1_1.jpg").string());
  ASSERT_TRUE(made) << made.error();
  EXPECT_TRUE(
      fs::is_regular_file(real_cache / "com.tallowick.morvale" / "thumbnails" / "clip_1_1.jpg"));
}

// The folder is checked once and written through what was checked: a thumbnail folder swapped
// for a link while ffmpeg runs does not take the picture to where the link leads.
TEST_F(Thumbnail, AFolderSwappedAfterTheCheckReceivesNothing) {
  auto clip = make_clip(dir / "clip.mp4");
  const fs::path theirs = dir / "theirs";
  fs::create_directories(theirs);
  AppState swapping;
  swapping.ffmpeg_path =
      write_script(dir / "ffmpeg", "mv '" + thumbs.string() + "' '" + thumbs.string() +
                                       ".checked'\n" + "ln -s '" + theirs.string() + "' '" +
                                       thumbs.string() + "'\n" + "exec ffmpeg \"$@\"\n");
  auto made = generate_thumbnail(swapping, clip.string(), (thumbs / "clip_1_1.jpg").string());
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(names_in(theirs), std::vector<std::string>{});
  EXPECT_EQ(names_in(thumbs.string() + ".checked"), std::vector<std::string>{"clip_1_1.jpg"});
}

// The poster step as a job runs it: the render's scratch file of the output (holding `bytes`)
// gets the poster through a second scratch file that then takes its name.
class Poster : public ::testing::Test {
 protected:
  platform::ScratchFile rendered(const std::string& bytes) {
    auto file = testing::render_scratch_of(output);
    if (!file) throw std::runtime_error(file.error());
    if (::write(file->file.fd(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      throw std::runtime_error("short write");
    return std::move(file->file);
  }
  Status embed(const fs::path& tool, platform::ScratchFile& render, const std::string& image) {
    return embed_poster(tool, render, image, output, nullptr);
  }

  TempDir dir;
  fs::path output = dir / "out" / "ad_0001.mp4";
};

// A poster that cannot be read names the image and the cause: a file of the system that reads
// as nothing, and one that is no picture.
TEST_F(Poster, AnUnreadablePosterIsNamedWithItsCause) {
  const std::string video = read_file(make_clip(dir / "clip.mp4"));
  const fs::path notes = write_file(dir / "notes.png", "plain text, not a picture\n");
  for (const std::string& image : {std::string("/proc/self/mem"), notes.string()}) {
    SCOPED_TRACE(image);
    auto render = rendered(video);
    auto done = embed("ffmpeg", render, image);
    ASSERT_FALSE(done);
    if (image == "/proc/self/mem") {
      // The system's cause, not the video's stream lines.
      EXPECT_NE(done.error().find("\n/proc/self/mem: Input/output error"), std::string::npos)
          << done.error();
    }
    const std::string head =
        "ffmpeg thumbnail embed failed: the poster image " + image + " could not be read\n";
    EXPECT_EQ(done.error().substr(0, head.size()), head) << done.error();
    EXPECT_LE(split_lines(done.error()).size(), 6u) << done.error();
  }
}

TEST_F(Poster, EmbedsAnAttachedPictureAndKeepsEveryStream) {
  auto video = make_clip(dir / "clip.mp4", {.width = 320, .height = 240, .duration_secs = 1});
  auto image = make_image(dir / "poster.jpg", 64, 48);
  auto render = rendered(read_file(video));
  auto done = embed("ffmpeg", render, image.string());
  ASSERT_TRUE(done) << done.error();
  // The poster's scratch file has taken the render's name: nothing else is left.
  EXPECT_EQ(names_in(output.parent_path()), std::vector<std::string>{render.name()});
  auto report = report_of(render.path());
  const auto& streams = report.find("streams")->as_array();
  ASSERT_EQ(streams.size(), 3u);
  EXPECT_EQ(streams[0].find("codec_name")->as_string(), "h264");
  EXPECT_EQ(streams[0].find("disposition")->find("attached_pic")->as_unsigned(), 0u);
  EXPECT_EQ(streams[1].find("codec_name")->as_string(), "aac");
  EXPECT_EQ(streams[2].find("codec_name")->as_string(), "mjpeg");
  EXPECT_EQ(streams[2].find("width")->as_unsigned(), 64u);
  EXPECT_EQ(streams[2].find("disposition")->find("attached_pic")->as_unsigned(), 1u);
  // The picture is an addition: the clip is still what the probe reads.
  auto info = probe_clip_info("ffprobe", render.path().string());
  ASSERT_TRUE(info) << info.error();
  EXPECT_EQ(info->width, 320u);
  EXPECT_EQ(info->codec, "h264");
}

TEST_F(Poster, WorksOnAwkwardPaths) {
  output = dir / "-ad \"1\" é.mp4";
  auto video = make_clip(dir / "clip.mp4", {.audio = false});
  make_image(dir / "-it's.png");
  auto render = rendered(read_file(video));
  fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  auto done = embed("ffmpeg", render, "-it's.png");
  fs::current_path(previous);
  ASSERT_TRUE(done) << done.error();
  auto report = report_of(render.path());
  ASSERT_EQ(report.find("streams")->as_array().size(), 2u);
  EXPECT_EQ(stream(report, 1).find("disposition")->find("attached_pic")->as_unsigned(), 1u);
  std::vector<std::string> left{"-it's.png", render.name(), "clip.mp4"};
  std::sort(left.begin(), left.end());
  EXPECT_EQ(names_in(dir.path()), left);
}

TEST_F(Poster, ARejectedEmbedRemovesTheScratchFileAndKeepsTheVideo) {
  auto render = rendered(read_file(make_clip(dir / "clip.mp4")));
  const std::string before = read_file(render.path());
  auto done = embed("ffmpeg", render, (dir / "no-poster.jpg").string());
  ASSERT_FALSE(done);
  const std::string prefix = "ffmpeg thumbnail embed failed: ";
  EXPECT_EQ(done.error().substr(0, prefix.size()), prefix);
  EXPECT_NE(done.error().find("no-poster.jpg"), std::string::npos) << done.error();
  // The last five lines, after the line that puts the failure on the image.
  EXPECT_EQ(split_lines(done.error()).at(0), "ffmpeg thumbnail embed failed: the poster image " +
                                                 (dir / "no-poster.jpg").string() +
                                                 " could not be read");
  EXPECT_LE(split_lines(done.error()).size(), 6u);
  EXPECT_EQ(read_file(render.path()), before);
  EXPECT_EQ(names_in(output.parent_path()), std::vector<std::string>{render.name()});
}

TEST_F(Poster, TheErrorKeepsTheLastFiveLines) {
  auto render = rendered("rendered");
  // Writes its output file (the last argument), then fails.
  auto tool = write_script(dir / "ffmpeg",
                           "for last; do :; done\necho partial > \"$last\"\n"
                           "printf '1\\n2\\n3\\r\\n4\\n5\\n6\\n7\\r\\n' >&2\nexit 1\n");
  auto done = embed(tool, render, "poster.jpg");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "ffmpeg thumbnail embed failed: 3\n4\n5\n6\n7");
  EXPECT_EQ(read_file(render.path()), "rendered");
  EXPECT_EQ(names_in(output.parent_path()), std::vector<std::string>{render.name()});
}

TEST_F(Poster, PassesTheFixedArguments) {
  auto render = rendered("rendered");
  auto tool =
      write_script(dir / "ffmpeg", "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/args\"\nexit 3\n");
  auto done = embed(tool, render, "-p.jpg");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "ffmpeg thumbnail embed failed: ");
  EXPECT_EQ(read_file(dir / "args"),
            "-i\n/dev/fd/3\n-i\n./-p.jpg\n-map\n0\n-map\n1\n-c\ncopy\n-c:v:1\nmjpeg\n"
            "-disposition:v:1\nattached_pic\n-f\nmp4\n-y\n/dev/fd/4\n");
}

// The render's name has come to hold a folder with content, so the poster's file cannot take
// it: the folder stays, and the poster's scratch file goes with the failed step.
TEST_F(Poster, AFailedRenameLeavesTheRenderAndRemovesThePostersFile) {
  auto render = rendered("rendered");
  fs::remove(render.path());
  fs::create_directories(render.path() / "inside");
  auto tool = write_script(dir / "ffmpeg", "for last; do :; done\necho embedded > \"$last\"\n");
  auto done = embed(tool, render, "poster.jpg");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(),
            "Failed to replace video with thumbnailed version: Is a directory (os error 21)");
  EXPECT_TRUE(fs::is_directory(render.path() / "inside"));
  EXPECT_EQ(names_in(output.parent_path()), std::vector<std::string>{render.name()});
}

TEST_F(Poster, AMissingToolLeavesNothingBehind) {
  auto render = rendered("rendered");
  auto done = embed(dir / "no-ffmpeg", render, "poster.jpg");
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(),
            "Failed to spawn ffmpeg for thumbnail: No such file or directory (os error 2)");
  EXPECT_EQ(read_file(render.path()), "rendered");
  EXPECT_EQ(names_in(output.parent_path()), std::vector<std::string>{render.name()});
}

}  // namespace
}  // namespace morvale
