// One ffmpeg run of a render into a target, with stand-in tools whose ends are chosen: what it
// is handed, when it succeeds, the texts of its failures and what it removes.
#include "ffmpeg/render_run.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/file_io.hpp"
#include "platform/process.hpp"
#include "platform/scratch.hpp"
#include "support/blocking.hpp"
#include "support/fixtures.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
constexpr std::nullopt_t none = std::nullopt;

TEST(ExitCodeText, Table) {
  struct Case {
    platform::ExitStatus status;
    std::string text;
  };
  const Case cases[] = {
      {{true, 1, 0}, "1"},
      {{true, 255, 0}, "255"},
      {{true, static_cast<int>(0x7fffffff), 0}, "2147483647"},
      {{true, static_cast<int>(0x80000000u), 0}, "0x80000000"},
      {{true, static_cast<int>(0xC0000005u), 0}, "0xc0000005"},
      {{false, 0, 9}, "137"},
      {{false, 0, 11}, "139"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(exit_code_text(c.status), c.text);
  }
}

// Relative names are made absolute, a leading '-' included (ffmpeg would read it as an option);
// nothing but a missing or regular file gets as far as ffmpeg.
TEST(RenderRun, InputsAreMadeAbsoluteAndMustBeFiles) {
  TempDir dir;
  const fs::path here = fs::current_path();
  auto fifo = testing::make_fifo(dir / "pipe.mp4");
  auto seg = [](std::string path) { return ConcatSegment{none, none, std::move(path), none, 1}; };
  auto with_music = [](std::optional<std::string> path) {
    return AudioSettings{std::move(path), 30, 70, false, MusicBehavior::loop};
  };
  struct Case {
    const char* name;
    std::vector<ConcatSegment> segments;
    std::optional<AudioSettings> audio;
    std::string error;  // empty: checked
    std::vector<std::string> paths;
    std::optional<std::string> music;
  };
  const Case cases[] = {
      {"relative names",
       {seg("-a.mp4"), seg("clips/b.mp4"), seg("/abs/c.mp4")},
       with_music("-bed.mp3"),
       "",
       {(here / "-a.mp4").string(), (here / "clips/b.mp4").string(), "/abs/c.mp4"},
       (here / "-bed.mp3").string()},
      {"audio settings without music",
       {seg("/abs/c.mp4")},
       with_music(none),
       "",
       {"/abs/c.mp4"},
       none},
      {"no clips", {}, none, "No clips to concatenate", {}, none},
      {"a FIFO as a clip",
       {seg("/abs/c.mp4"), seg(fifo.string())},
       none,
       "Failed to spawn ffmpeg: not a regular file: " + fifo.string(),
       {},
       none},
      {"a FIFO as the music",
       {seg("/abs/c.mp4")},
       with_music(fifo.string()),
       "Failed to spawn ffmpeg: not a regular file: " + fifo.string(),
       {},
       none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto checked = checked_inputs(c.segments, c.audio);
    if (!c.error.empty()) {
      EXPECT_EQ(testing::error_of(checked), c.error);
      continue;
    }
    ASSERT_TRUE(checked.ok()) << checked.error();
    std::vector<std::string> paths;
    for (const auto& s : checked->segments) paths.push_back(s.path);
    EXPECT_EQ(paths, c.paths);
    ASSERT_TRUE(checked->audio.has_value());
    EXPECT_EQ(checked->audio->music_path, c.music);
  }
}

// The render's own open file, as a job hands it over: ffmpeg writes it as /dev/fd/3 in the
// muxer it is told, and the target's remove is called for every end but success (and for none
// when ffmpeg never started).
TEST(RenderRun, AnOpenFileTargetIsWrittenOrRemoved) {
  struct Case {
    const char* name;
    std::optional<std::string> body;  // none: the tool is not there
    bool cancelled;
    std::string error;  // empty: the run succeeds
    bool removed;
  };
  const Case cases[] = {
      {"it ends well", "echo rendered > \"$last\"\n", false, "", false},
      {"it fails", "echo partial > \"$last\"\necho 'bad input' >&2\nexit 1\n", false,
       "ffmpeg failed (exit 1):\nbad input", true},
      {"it ends with 0 on a full disk",
       "printf 'av_interleaved_write_frame(): No space left on device\\n' >&2\n", false,
       "ffmpeg failed (exit 0): the disk is full\n"
       "av_interleaved_write_frame(): No space left on device",
       true},
      {"it writes more than a pipe holds, then fails", "seq 1 40000 >&2\nexit 1\n", false,
       "ffmpeg failed (exit 1):\n39991\n39992\n39993\n39994\n39995\n39996\n39997\n39998\n"
       "39999\n40000",
       true},
      {"it is cancelled", "exec sleep 60\n", true, "Generation cancelled", true},
      {"it cannot start", none, false,
       "Failed to spawn ffmpeg: No such file or directory (os error 2)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path args = dir / "args";
    fs::path tool = dir / "no-such-ffmpeg";
    const std::string record = "printf '%s\\n' \"$@\" > '" + args.string() + "'\n";
    if (c.body)
      tool = testing::write_script(dir / "fake-ffmpeg",
                                   "for a; do last=$a; done\n" + record + *c.body);
    fs::create_directories(dir / "out");
    auto folder = platform::open_folder(dir / "out");
    ASSERT_TRUE(folder.ok()) << folder.error();
    auto file = platform::ScratchFile::create(
        std::make_shared<const platform::OpenFolder>(std::move(folder).value()), ".part.mkv");
    ASSERT_TRUE(file.ok()) << file.error();
    int removed = 0;
    RenderTarget target{
        platform::inherited_fd_path(0), "matroska", {file->fd()}, [&] { ++removed; }};
    auto inputs = checked_inputs({{none, none, "/c.mp4", none, 1, true}}, none);
    ASSERT_TRUE(inputs.ok()) << inputs.error();
    std::atomic<bool> cancel{c.cancelled};
    Status done = run_render(tool, *inputs, target, 64, 64, ScaleMode::fit, &cancel, none);

    EXPECT_EQ(done.ok() ? "" : done.error(), c.error);
    EXPECT_EQ(removed, c.removed ? 1 : 0);
    EXPECT_EQ(testing::child_pids(), std::vector<int>{});
    // A cancelled tool may be stopped before it has written anything.
    if (!c.body || c.cancelled) continue;
    EXPECT_THAT(testing::read_file(args),
                ::testing::AllOf(::testing::StartsWith("-i\n/c.mp4\n-filter_complex\n"),
                                 ::testing::EndsWith("\n-y\n-f\nmatroska\n/dev/fd/3\n")));
    if (c.error.empty()) {
      EXPECT_EQ(testing::read_file(file->path()), "rendered\n");
    }
  }
}

}  // namespace
}  // namespace morvale
