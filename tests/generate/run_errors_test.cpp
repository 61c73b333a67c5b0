// What goes wrong in a run, and the exact texts: a run refused before it starts sends nothing
// and makes nothing; a combination that fails (a bad clip, poster, name or tool, or a job that
// breaks) counts as failed with its own text while the others go on.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <sys/resource.h>

#include <fstream>
#include <set>

#include "generate/run_fixture.hpp"
#include "platform/log.hpp"
#include "support/media_checks.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Every row is refused before the run starts: the error comes back as the result, no event is
// sent, and the cancel flag set beforehand is found cleared afterwards.
TEST_F(GenerationRunTest, RejectionsSendNoEventAndClearTheCancelFlag) {
  // A regular file stands where a folder is needed, so making "out" beneath it fails with the
  // system's not-a-directory error.
  testing::write_file(dir_ / "a-file", "");
  // A fonts folder that holds only a .ttc file; the run with a text variant is refused as having
  // no overlay fonts there.
  fs::create_directories(dir_ / "ttc-only" / "fonts");
  testing::write_file(dir_ / "ttc-only" / "fonts" / "x.ttc", "");
  struct Case {
    GenerateConfig config;
    fs::path resources;
    std::string error;
  };
  // The second section has no clips, so there is no combination at all.
  GenerateConfig no_clips =
      config({Section{"s1", "A", {clip("/c/x.mp4")}, {}}, Section{"s2", "B", {}, {}}});
  GenerateConfig bad_dir = config({Section{"s1", "A", {clip("/c/x.mp4")}, {}}});
  bad_dir.output_dir = (dir_ / "a-file" / "out").string();
  GenerateConfig nul_dir = config({Section{"s1", "A", {clip("/c/x.mp4")}, {}}});
  // The explicit length of 11 keeps the NUL and the text after it; a plain literal would end at
  // the NUL.
  nul_dir.output_dir = (dir_ / "out").string() + std::string("\0/elsewhere", 11);
  // Its text variant makes the run need fonts, which the ttc-only resources lack.
  GenerateConfig no_fonts =
      config({Section{"s1", "A", {clip("/c/x.mp4")}, {TextVariant{"v", "V", {}}}}});
  // H.264 needs both sides even; each of these two configs makes one side odd, and the "odd"
  // folder is checked afterwards to show it was never made.
  GenerateConfig odd_width = config({Section{"s1", "A", {clip("/c/x.mp4")}, {}}});
  odd_width.target_width = 1081;
  odd_width.target_height = 1920;
  odd_width.output_dir = (dir_ / "odd").string();
  GenerateConfig odd_height = odd_width;
  odd_height.target_width = 1080;
  odd_height.target_height = 1919;
  // A folder that is no absolute path would land under the working folder (a URL included).
  auto output_dir_of = [&](std::string dir) {
    GenerateConfig c = config({Section{"s1", "A", {clip("/c/x.mp4")}, {}}});
    c.output_dir = std::move(dir);
    return c;
  };
  const Case cases[] = {
      {no_clips, dir_ / "resources",
       "No combinations to generate. Ensure all sections have at least one clip."},
      {bad_dir, dir_ / "resources",
       "Failed to create output directory: Not a directory (os error 20)"},
      {nul_dir, dir_ / "resources",
       "Failed to create output directory: the path contains a NUL character"},
      {no_fonts, dir_ / "ttc-only",
       "No overlay fonts found in " + (dir_ / "ttc-only" / "fonts").string()},
      {odd_width, dir_ / "resources",
       "The output size 1081 x 1920 cannot be encoded: H.264 video needs an even width and "
       "height"},
      {odd_height, dir_ / "resources",
       "The output size 1080 x 1919 cannot be encoded: H.264 video needs an even width and "
       "height"},
      {output_dir_of("https://example.invalid/login"), dir_ / "resources",
       "The output folder must be an absolute path: https://example.invalid/login"},
      {output_dir_of("Camera/out"), dir_ / "resources",
       "The output folder must be an absolute path: Camera/out"},
      {output_dir_of("~/Videos"), dir_ / "resources",
       "The output folder must be an absolute path: ~/Videos"},
      {output_dir_of(""), dir_ / "resources", "The output folder must be an absolute path: "},
  };
  // The rows run inside `working`, which must hold nothing afterwards, showing that no relative
  // output folder was made.
  const fs::path working = dir_ / "working";
  fs::create_directories(working);
  std::optional<testing::InFolder> in_working(working);
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    // Each row gets its own app, so its event list holds only what this run sent.
    testing::TestApp app({.app_data = std::nullopt, .resources = c.resources});
    // The flag is set before every row so that each refusal can be seen to clear it.
    state_.cancel_flag->store(true);
    auto result = run(c.config, app);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_TRUE(app.events().empty());
    EXPECT_FALSE(state_.cancel_flag->load());
  }
  // Cut at its NUL, nul_dir's folder would be dir_/out, and no file from its run may have appeared
  // there.
  EXPECT_FALSE(fs::exists(dir_ / "out" / "0001_A-x.mp4"));
  EXPECT_FALSE(fs::exists(dir_ / "odd"));  // refused before the folder is made
  // Resetting the optional ends the stay in `working` before its contents are listed.
  in_working.reset();
  EXPECT_EQ(testing::names_in(working), std::vector<std::string>{});
  EXPECT_EQ(overlay_folders_left(), std::vector<std::string>{});
}

TEST_F(GenerationRunTest, AnAudioFileWithCoverArtIsNotRenderedAsAVideo) {
  // An audio file with cover art placed next to a real half-second clip.
  auto song = testing::make_clip(dir_ / "song.m4a", {.video = false, .cover = true}).string();
  auto a = testing::make_clip(dir_ / "a.mp4", {.duration_secs = 0.5}).string();
  auto result = run(config({Section{"s", "S", {clip(song), clip(a)}, {}}}, "{index}"));
  ASSERT_TRUE(result.ok()) << result.error();
  // The audio-only combination fails with the no-video text; the other keeps its own index, so the
  // single file is 0002.mp4, not 0001.
  EXPECT_EQ(result->total_generated, 1u);
  EXPECT_EQ(result->failed_count, 1u);
  EXPECT_THAT(result->errors,
              ElementsAre("The rendered file has no video stream: none of the combination's "
                          "clips holds a picture"));
  ASSERT_EQ(result->records.size(), 1u);
  EXPECT_EQ(result->records[0].filename, "0002.mp4");
  EXPECT_EQ(files_in_output(), (std::set<std::string>{"0002.mp4"}));
}

// One bad poster image does not throw away a run's renders: each file stays without its
// poster and its combination fails with the poster step's text.
TEST_F(GenerationRunTest, APosterThatFailsKeepsTheRenders) {
  auto a = testing::make_clip(dir_ / "a.mp4", {.duration_secs = 0.3}).string();
  auto b = testing::make_clip(dir_ / "b.mp4", {.duration_secs = 0.3}).string();
  const std::string missing = (dir_ / "no-such-poster.jpg").string();
  const struct {
    const char* name;
    std::string poster;
    ::testing::Matcher<std::string> error;
  } cases[] = {
      {"missing image", missing,
       ::testing::AllOf(::testing::StartsWith("ffmpeg thumbnail embed failed: "),
                        ::testing::HasSubstr(missing + ": No such file or directory"))},
      {"NUL in the path", missing + std::string(1, '\0') + "x",
       std::string("Failed to spawn ffmpeg for thumbnail: an argument contains a NUL character")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an empty output folder, so the file check sees only that case's
    // renders.
    fs::remove_all(dir_ / "out");
    GenerateConfig cfg = config({Section{"s", "S", {clip(a), clip(b)}, {}}}, "{index}");
    cfg.thumbnail_path = c.poster;
    auto result = run(cfg);
    ASSERT_TRUE(result.ok()) << result.error();
    // Both combinations count as failed and none as generated, yet both files remain, each with
    // exactly one H.264 video stream.
    EXPECT_EQ(result->failed_count, 2u);
    EXPECT_EQ(result->total_generated, 0u);
    EXPECT_THAT(result->errors, ElementsAre(c.error, c.error));
    EXPECT_EQ(files_in_output(), (std::set<std::string>{"0001.mp4", "0002.mp4"}));
    for (const char* name : {"0001.mp4", "0002.mp4"}) {
      EXPECT_EQ(testing::stream_count(dir_ / "out" / name, "video"), 1) << name;
      EXPECT_EQ(testing::stream_entries(dir_ / "out" / name, "v:0").at("codec_name"), "h264");
    }
  }
}

// Caps this program's address space at what it uses now plus `headroom` bytes, for as long as
// it lives; the children started meanwhile inherit the cap.
class AddressSpaceCap {
 public:
  // Reads VmSize (in kB) from /proc/self/status and caps only the soft limit, at that many bytes
  // plus headroom; the cap counts as set only if VmSize was found and setrlimit succeeded, and the
  // hard limit is left as it was.
  explicit AddressSpaceCap(rlim_t headroom) {
    ::getrlimit(RLIMIT_AS, &saved_);
    std::ifstream status("/proc/self/status");
    rlim_t used_kib = 0;
    for (std::string key; status >> key;) {
      if (key == "VmSize:") {
        status >> used_kib;
        break;
      }
    }
    rlimit capped = saved_;
    // Example: 300000 kB in use and 768 MiB of headroom give 307200000 + 805306368 = 1112506368
    // bytes.
    capped.rlim_cur = used_kib * 1024 + headroom;
    set_ = used_kib > 0 && ::setrlimit(RLIMIT_AS, &capped) == 0;
  }
  // Restores the saved limits only when the cap took effect.
  ~AddressSpaceCap() {
    if (set_) ::setrlimit(RLIMIT_AS, &saved_);
  }
  AddressSpaceCap(const AddressSpaceCap&) = delete;
  AddressSpaceCap& operator=(const AddressSpaceCap&) = delete;
  bool set() const { return set_; }

 private:
  rlimit saved_{};
  bool set_ = false;
};

// A job that breaks instead of answering (here it runs out of memory reading a clip's probe
// report, which never ends) counts as failed, with a text, like one that reports its failure.
TEST_F(GenerationRunTest, AJobThatThrowsCountsAsFailed) {
  state_.ffmpeg_path = stand_in("ffmpeg-writes-empty");
  state_.ffprobe_path = stand_in("ffprobe-endless");
  GenerateConfig c = config({Section{"s", "S", {clip("/c/x.mp4")}, {}}}, "{index}");
  std::optional<Result<GenerateResult>> result;
  {
    // 768 << 20 is 805306368 bytes (768 MiB); the block ends the cap before the checks below run.
    AddressSpaceCap cap(std::uint64_t{768} << 20);
    ASSERT_TRUE(cap.set());
    result.emplace(run(c));
  }
  ASSERT_TRUE(result->ok()) << result->error();
  EXPECT_EQ((*result)->failed_count, 1u);
  EXPECT_EQ((*result)->total_generated, 0u);
  // The endless probe report exhausts memory under the cap, and the exception's text becomes this
  // combination's error.
  EXPECT_THAT((*result)->errors, ElementsAre("Internal error: std::bad_alloc"));
  EXPECT_TRUE(files_in_output().empty());
  EXPECT_EQ(testing::child_pids(), std::vector<int>{});
}

TEST_F(GenerationRunTest, RunWithoutSections) {
  // With no sections the run still makes one combination, named 0001__raw.mp4 by this pattern,
  // which fails for want of clips; the nested output folder is created along the way.
  GenerateConfig c = config({}, "{index}_{sections}_{variant}");
  c.output_dir = (dir_.path() / "out" / "new" / "nested").string();
  auto result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(fs::is_directory(c.output_dir));
  EXPECT_EQ(result->total_generated, 0u);
  EXPECT_EQ(result->failed_count, 1u);
  EXPECT_THAT(result->errors, ElementsAre("No clips to concatenate"));
  auto events = app_.events();
  ASSERT_EQ(events.size(), 3u);
  // Progress starts at 0 with an empty file name, then reports 1 of 1 with the name of the
  // combination that failed.
  EXPECT_EQ(events[0].payload, "{\"current\":0,\"total\":1,\"current_file\":\"\"}");
  EXPECT_EQ(events[1].payload, "{\"current\":1,\"total\":1,\"current_file\":\"0001__raw.mp4\"}");
  EXPECT_EQ(events[2].name, "generation-complete");
}

TEST_F(GenerationRunTest, SixFailuresKeepFiveTextsAndAreLogged) {
  state_.ffmpeg_path = stand_in("ffmpeg-fails-naming-output");
  // The ring buffer keeps the last 20 lines, more than the six failures; it is attached only for
  // the run and removed right after.
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(20);
  auto logger = log::logger("app_lib::commands::generate");
  logger->sinks().push_back(sink);
  GenerateConfig c =
      config({Section{"s", "S", std::vector<Clip>(6, clip("/c/x.mp4")), {}}}, "{index}");
  auto result = run(c);
  logger->sinks().pop_back();
  ASSERT_TRUE(result.ok()) << result.error();

  EXPECT_EQ(result->failed_count, 6u);
  EXPECT_EQ(result->total_generated, 0u);
  EXPECT_TRUE(result->records.empty());
  auto progress = progress_events(app_.events());
  // One starting event plus one per combination: 1 + 6 = 7.
  ASSERT_EQ(progress.size(), 7u);
  // The first five, in completion order; each names the file it was to become, not the scratch
  // file ffmpeg wrote.
  ASSERT_EQ(result->errors.size(), 5u);
  // progress[i] is the i-th finished combination and matches errors[i - 1]; the sixth error is
  // left off the list but is still logged.
  for (std::size_t i = 1; i <= 5; ++i) {
    EXPECT_EQ(result->errors[i - 1], "ffmpeg failed (exit 1):\nbroken " +
                                         (fs::path(c.output_dir) / progress[i].file).string());
  }
  std::vector<std::string> logged = sink->last_formatted();
  ASSERT_EQ(logged.size(), 6u);
  EXPECT_THAT(
      logged[0],
      ::testing::HasSubstr("[error] Failed to generate combination: " + result->errors[0] + "\n"));
  EXPECT_TRUE(files_in_output().empty());
}

TEST_F(GenerationRunTest, RefusedOutputNameFailsThatCombination) {
  state_.ffmpeg_path = stand_in("ffmpeg-writes-empty");
  // The section name climbs out of the folder, so the name is refused at the join and nothing
  // lands in dir_, the folder above out.
  GenerateConfig c = config({Section{"s", "../escape", {clip("/c/x.mp4")}, {}}}, "{sections}.mp4");
  auto result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->failed_count, 1u);
  EXPECT_THAT(result->errors,
              ElementsAre("Failed to prepare output file ../escape-x.mp4: the name leads outside "
                          "the output folder"));
  EXPECT_FALSE(fs::exists(dir_ / "escape-x.mp4"));
  // The last progress event still names the refused file.
  EXPECT_EQ(progress_events(app_.events()).back().file, "../escape-x.mp4");
}

TEST_F(GenerationRunTest, ANulInANameOrClipPathFailsThatCombinationAndKeepsTheFolder) {
  // Cut at the NUL, the output path would be the output folder itself, which a failed render
  // used to remove; the clip path would name another file.
  state_.ffmpeg_path = stand_in("ffmpeg-fails");
  // A one-character string holding NUL; the literal "\0" alone would give an empty std::string.
  const std::string nul(1, '\0');
  const struct {
    const char* name;
    Section section;
    std::string pattern;
    ::testing::Matcher<std::string> error;
  } cases[] = {
      {"section name", Section{"s", nul, {clip("/c/x.mp4")}, {}}, "{sections}.mp4",
       std::string(
           "Failed to prepare output file \xEF\xBF\xBD-x.mp4: the name contains a NUL character")},
      {"clip display name", Section{"s", "A", {Clip{"/c/x.mp4", "x" + nul, {}, {}, {}}}, {}},
       "{sections}.mp4",
       std::string("Failed to prepare output file A-x\xEF\xBF\xBD.mp4: the name contains a NUL "
                   "character")},
      {"naming pattern", Section{"s", "A", {clip("/c/x.mp4")}, {}}, nul + "{index}",
       std::string("Failed to prepare output file \xEF\xBF\xBD"
                   "0001.mp4: the name contains a NUL character")},
      {"clip path", Section{"s", "A", {clip("/c/x.mp4" + nul + "/y.mp4")}, {}}, "{index}.mp4",
       // whichever tool the clip reaches first refuses it
       ::testing::EndsWith(": an argument contains a NUL character")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder exists before each row, so the check below can show that a failed combination
    // leaves it in place.
    fs::create_directories(dir_ / "out");
    auto result = run(config({c.section}, c.pattern));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->failed_count, 1u);
    EXPECT_THAT(result->errors, ElementsAre(c.error));
    EXPECT_TRUE(fs::is_directory(dir_ / "out"));
    EXPECT_EQ(files_in_output(), std::set<std::string>{});
  }
}

}  // namespace
}  // namespace morvale
