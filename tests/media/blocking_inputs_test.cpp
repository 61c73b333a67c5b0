// Inputs that would hold a tool (and with it a command, and the window) for ever: paths that
// are no regular files are refused before a tool starts, and a tool that waits all the same is
// killed at its time limit.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "commands/media.hpp"
#include "ffmpeg/media_tools.hpp"
#include "platform/fd.hpp"
#include "support/blocking.hpp"
#include "support/env.hpp"
#include "support/fixtures.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::answer_without_hanging;
using testing::child_pids;
using testing::error_of;
using testing::make_clip;
using testing::make_fifo;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Thumbnails go to the user's thumbnail folder: here one inside the test's temp folder.
fs::path thumbnail_folder(const fs::path& dir) {
  return dir / "cache" / "com.tallowick.morvale" / "thumbnails";
}

AppState real_tools() {
  AppState state;
  state.ffmpeg_path = "ffmpeg";
  state.ffprobe_path = "ffprobe";
  return state;
}

// Each media entry point that reads a file the user named, with the text that starts its
// refusal; `input` is the path under test.
struct Reader {
  const char* name;
  std::string step;
  std::function<std::string(const std::string& input, const fs::path& dir)> call;
};

std::vector<Reader> readers() {
  return {
      {"get_clip_info", "Failed to run ffprobe: ",
       [](const std::string& input, const fs::path&) {
         return error_of(get_clip_info(real_tools(), input));
       }},
      {"probe_audio_info", "Failed to run ffprobe: ",
       [](const std::string& input, const fs::path&) {
         return error_of(probe_audio_info("ffprobe", input));
       }},
      {"generate_thumbnail", "Failed to spawn ffmpeg for thumbnail: ",
       [](const std::string& input, const fs::path& dir) {
         const auto out = thumbnail_folder(dir) / "thumb.jpg";
         return error_of(generate_thumbnail(real_tools(), input, out.string()));
       }},
      {"embed_thumbnail (the image)", "Failed to spawn ffmpeg for thumbnail: ",
       [](const std::string& input, const fs::path& dir) {
         const platform::Fd video(::open((dir / "ad.mp4").c_str(), O_RDONLY | O_CLOEXEC));
         const platform::Fd out(::open("/dev/null", O_WRONLY | O_CLOEXEC));
         return error_of(embed_thumbnail("ffmpeg", video.get(), input, out.get(), ""));
       }},
  };
}

TEST(MediaInputs, OnlyRegularFilesAreHandedToTheTools) {
  TempDir dir;
  testing::ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
  make_clip(dir / "ad.mp4");
  const std::string rendered = read_file(dir / "ad.mp4");
  const fs::path fifo = make_fifo(dir / "clip.mp4");
  const struct {
    std::string input;
    std::string cause;
  } inputs[] = {
      {fifo.string(), "not a regular file: " + fifo.string()},
      {"/dev/zero", "not a regular file: /dev/zero"},
      {dir.path().string(), "Is a directory (os error 21)"},
  };
  for (const auto& reader : readers()) {
    for (const auto& in : inputs) {
      SCOPED_TRACE(std::string(reader.name) + " of " + in.input);
      const std::string error =
          answer_without_hanging([&] { return reader.call(in.input, dir.path()); }, fifo);
      EXPECT_EQ(error, reader.step + in.cause);
    }
  }
  EXPECT_EQ(read_file(dir / "ad.mp4"), rendered);
  EXPECT_EQ(testing::names_in(dir.path()), (std::vector<std::string>{"ad.mp4", "clip.mp4"}));
  EXPECT_EQ(child_pids(), std::vector<int>{});
}

// A regular file can still make a tool wait: a concat list whose entry is a FIFO. The tool is
// killed at the limit (short here; the real limits are a minute and more) and reaped.
TEST(MediaInputs, AToolThatWaitsIsStoppedAtItsTimeLimit) {
  TempDir dir;
  testing::ScopedEnv cache("XDG_CACHE_HOME", (dir / "cache").string());
  const auto thumbs = thumbnail_folder(dir.path());
  const fs::path fifo = make_fifo(dir / "pipe.mp4");
  const std::string list = write_file(dir / "list.mp4", "ffconcat version 1.0\nfile 'pipe.mp4'\n");
  const auto video = make_clip(dir / "ad.mp4");
  const fs::path poster_out = dir / "with-poster.mp4";
  const std::string rendered = read_file(video);
  const auto limit = 500ms;
  const struct {
    const char* name;
    std::function<std::string()> call;
    std::string error;
  } cases[] = {
      {"probe_clip_info", [&] { return error_of(probe_clip_info("ffprobe", list, limit)); },
       "ffprobe failed: timed out after 500 ms"},
      {"probe_audio_info", [&] { return error_of(probe_audio_info("ffprobe", list, limit)); },
       "ffprobe failed: timed out after 500 ms"},
      {"generate_thumbnail",
       [&] {
         return error_of(
             generate_thumbnail(real_tools(), list, (thumbs / "thumb.jpg").string(), limit));
       },
       "Thumbnail generation failed: timed out after 500 ms"},
      {"embed_thumbnail",
       [&] {
         const platform::Fd in(::open(video.c_str(), O_RDONLY | O_CLOEXEC));
         const platform::Fd out(::open(poster_out.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
         return error_of(embed_thumbnail("ffmpeg", in.get(), list, out.get(), "", nullptr, limit));
       },
       "ffmpeg thumbnail embed failed: timed out after 500 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(answer_without_hanging(c.call, fifo), c.error);
    EXPECT_EQ(child_pids(), std::vector<int>{});
  }
  EXPECT_EQ(read_file(video), rendered);
  EXPECT_FALSE(fs::exists(video.string() + ".tmp.mp4"));
  EXPECT_EQ(read_file(poster_out), "") << "the stopped poster step wrote its output";
  EXPECT_EQ(testing::names_in(thumbs), std::vector<std::string>{}) << "a scratch thumbnail stayed";
}

}  // namespace
}  // namespace morvale
