// Whole generation runs: events, records, failures, cancellation and shut-down.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "commands/generate/generate.hpp"
#include "commands/generate/run_plan.hpp"
#include "ffmpeg/media_tools.hpp"
#include "model/json.hpp"
#include "platform/log.hpp"
#include "platform/process.hpp"
#include "support/crafted_fonts.hpp"
#include "support/fixtures.hpp"
#include "support/media_checks.hpp"
#include "support/render_limit.hpp"
#include "support/test_app.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using ::testing::Each;
using ::testing::ElementsAre;
using testing::TempDir;

using testing::RecordedEvent;
using testing::TestApp;
using Event = RecordedEvent;

// The three fields the tests read from one "generation-progress" payload: how many combinations
// are counted so far, how many the run has, and the file name that came with the count (empty in
// the run's first event).
struct Progress {
  std::uint64_t current, total;
  std::string file;
};

// Parses the event's JSON payload and copies "current", "total" and "current_file"; a payload that
// fails to parse is reported with its text through EXPECT_TRUE, since this helper returns a value
// and cannot use ASSERT.
Progress progress_of(const Event& e) {
  auto v = json::parse(e.payload);
  EXPECT_TRUE(v.ok()) << e.payload;
  const auto& o = v.value();
  return {o.find("current")->as_unsigned(), o.find("total")->as_unsigned(),
          o.find("current_file")->as_string()};
}

// Keeps only the progress events, in the order the app recorded them, so index 0 is the run's
// opening event and index i is the i-th combination counted.
std::vector<Progress> progress_events(const std::vector<Event>& events) {
  std::vector<Progress> out;
  for (const auto& e : events) {
    if (e.name == "generation-progress") out.push_back(progress_of(e));
  }
  return out;
}

// Every layer the tests build differs only in its text; id, size, position and colour are fixed so
// script names and filter text stay the same from test to test.
TextLayer layer(std::string text) {
  TextLayer l;
  l.id = "l1";
  l.text = std::move(text);
  l.size = 40;
  l.x = 50;
  l.y = 50;
  l.color = "#ffffff";
  return l;
}

// The display name is the path's last component, so "/c/one/intro.mp4" and "/c/two/intro.mp4" both
// show as "intro.mp4"; the two optional fields are left unset and the text variants are passed
// through.
Clip clip(const std::string& path, std::vector<TextVariant> variants = {}) {
  return Clip{path, fs::path(path).filename().string(), std::nullopt, std::nullopt,
              std::move(variants)};
}

// The mean brightness (0-255) of the top rows of a file's first frame: black bars give about 16.
double top_rows_luma(const fs::path& file) {
  // Decodes only the first frame, crops it to full width and four rows from the top, converts it
  // to gray and writes raw bytes to stdout, so each output byte is one pixel's brightness: a
  // 96-wide frame gives 384 bytes.
  auto out = platform::run_to_completion({"ffmpeg", "-v", "error", "-nostdin", "-i", file.string(),
                                          "-frames:v", "1", "-vf", "crop=iw:4:0:0,format=gray",
                                          "-f", "rawvideo", "-"});
  // Failing to start, a non-zero exit and an empty output all throw, so the test fails with the
  // file's name instead of dividing by a zero size below.
  if (!out || !out->status.success() || out->out.empty())
    throw std::runtime_error("cannot read a frame of " + file.string());
  double sum = 0;
  for (unsigned char c : out->out) sum += c;
  return sum / static_cast<double>(out->out.size());
}

// The lines a logging tool wrapper wrote, one per run of the tool, counted by line.
std::map<std::string, int> lines_counted(const fs::path& log) {
  // A log that does not exist opens as a failed stream and yields an empty map; each distinct line
  // becomes one key, so a path probed twice shows as a count of 2.
  std::map<std::string, int> counts;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) ++counts[line];
  return counts;
}

// A word for /bin/sh: quoted whole, a quote inside closed, escaped and reopened.
std::string shell_word(const std::string& text) {
  // Turns each single quote into '\'' (close, escaped quote, reopen), so "it's" becomes 'it'\''s'
  // and /bin/sh hands the tool the exact text as one argument.
  std::string word = "'";
  for (char c : text) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// Runs its scope in another working folder, so a test sees what lands under the working folder.
class InFolder {
 public:
  // The previous folder is saved before the change, so the destructor can return to it; copying is
  // deleted so that return happens exactly once.
  explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) {
    fs::current_path(folder);
  }
  ~InFolder() { fs::current_path(previous_); }
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  fs::path previous_;
};

// Each test gets its own temporary folder with an output folder, a private TMPDIR, a resources
// folder holding one crafted font, and an AppState whose tool paths start as the real ffmpeg and
// ffprobe.
class GenerationRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Overlay work folders go under TMPDIR; a private one shows what a run leaves behind.
    fs::create_directories(tmp_);
    // The old value is copied into a std::string before setenv overwrites the environment, and an
    // unset TMPDIR is remembered as nullopt so TearDown can unset it again.
    saved_tmpdir_ =
        std::getenv("TMPDIR") ? std::optional<std::string>(std::getenv("TMPDIR")) : std::nullopt;
    setenv("TMPDIR", tmp_.c_str(), 1);
    // The single font Crafted.ttf is what the overlay test expects to find beside the scripts, and
    // app_ points its resources at this same folder.
    testing::craft_fonts(dir_.path() / "resources" / "fonts",
                         {{"Crafted.ttf", {testing::FaceSpec{}}, std::nullopt}});
    // Tests that need scripted behaviour replace these paths with what stand_in returns before
    // calling run.
    state_.ffmpeg_path = "ffmpeg";
    state_.ffprobe_path = "ffprobe";
  }
  // Restores TMPDIR exactly as it was, unset included, so later tests and the process's other
  // temporary files are not sent into a folder TempDir removes.
  void TearDown() override {
    if (saved_tmpdir_)
      setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

  // The default pattern names files like "0001_Hook-a_CTA-a.mp4"; the 96 x 64 size is even in both
  // directions, which the run requires, and small enough for quick real renders.
  GenerateConfig config(std::vector<Section> sections, std::string pattern = "{index}_{sections}") {
    GenerateConfig c;
    c.sections = std::move(sections);
    c.output_dir = (dir_.path() / "out").string();
    c.naming_pattern = std::move(pattern);
    c.target_width = 96;
    c.target_height = 64;
    return c;
  }

  // The run, under the tests' limit on a render: one that never ends is cancelled and fails
  // the test.
  Result<GenerateResult> run(const GenerateConfig& c, AppHandle& app) {
    // The test's own name goes into the limit's message, so a run that hangs reports which test it
    // came from.
    const std::string what = std::string("the run of ") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The cancel flag is handed to the limit so a run that outlives it can be stopped through the
    // same flag the run itself watches.
    return testing::within_render_limit(
        what, [&] { return generate_combinations(app, state_, c); }, state_.cancel_flag.get());
  }
  // Most tests record events on the fixture's app_; the two-argument form lets a test supply an
  // app with its own emit behaviour or resources.
  Result<GenerateResult> run(const GenerateConfig& c) { return run(c, app_); }

  // The stand-in tool tests/generate/tools/<name>. Given args, it is started through a
  // one-line wrapper in the test's folder that puts them ahead of the run's own arguments,
  // since the run passes a tool nothing else.
  fs::path stand_in(const std::string& name, const std::vector<std::string>& args = {}) const {
    // MORVALE_SOURCE_DIR is the source tree, so the scripted tools are run from where they are
    // checked in, not copied.
    const fs::path tool = fs::path(MORVALE_SOURCE_DIR) / "tests" / "generate" / "tools" / name;
    // With no fixed arguments the tool itself is handed to the run, with no wrapper script.
    if (args.empty()) return tool;
    // exec makes the tool take over the wrapper's shell process, so the process the run started
    // and waits on is the tool itself.
    std::string line = "exec " + shell_word(tool.string());
    for (const auto& a : args) line += " " + shell_word(a);
    // For stand_in("t", {"/d/go"}) the script reads exec '<source>/tests/generate/tools/t' '/d/go'
    // "$@", so the fixed arguments come first and the run's arguments follow unchanged.
    return testing::write_script(dir_.path() / name, line + " \"$@\"\n");
  }

  // The parts a stand-in wrote into its output, separated by lines "---".
  static std::vector<std::string> parts_of(const fs::path& file) {
    // Starting with one empty part puts everything before the first "---" into part 0; every line
    // keeps its newline, so "a\n---\nb\n" gives {"a\n", "b\n"}.
    std::vector<std::string> parts{""};
    std::istringstream in(testing::read_file(file));
    for (std::string line; std::getline(in, line);) {
      if (line == "---")
        parts.emplace_back();
      else
        parts.back() += line + "\n";
    }
    return parts;
  }

  // Lists the overlay work folders still present in the private TMPDIR; an empty list after a run
  // shows the run removed its folder.
  std::vector<std::string> overlay_folders_left() const {
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp_)) {
      // rfind with position 0 only looks for a match at the very start, which makes this a
      // starts-with test on the file name.
      if (e.path().filename().string().rfind("morvale_overlays_", 0) == 0)
        left.push_back(e.path().string());
    }
    return left;
  }

  // Names come back relative to the output folder, with subfolders as "into/new.mp4"; the
  // error_code form makes a missing output folder give an empty set instead of throwing.
  std::set<std::string> files_in_output() const {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(dir_.path() / "out", ec)) {
      if (e.is_regular_file()) names.insert(fs::relative(e.path(), dir_.path() / "out").string());
    }
    return names;
  }

  // dir_ is declared before tmp_ and app_ because both initializers read dir_.path(); members are
  // built in declaration order, so moving it below them would read an unbuilt TempDir.
  TempDir dir_;
  fs::path tmp_ = dir_.path() / "tmp";
  std::optional<std::string> saved_tmpdir_;
  // A resource folder with one shipped overlay font; events in emission order.
  TestApp app_{TestApp::Folders{.resources = dir_.path() / "resources"}};
  // Holds the tool paths each test may replace and the cancel flag shared by the run and the
  // render limit.
  AppState state_;
};

// Two Hook clips by three CTA clips give six combinations, rendered for real; clip b has no sound
// track, so renders mixing silent and sounding clips are covered too.
TEST_F(GenerationRunTest, TwoByThreeRealRun) {
  auto a = testing::make_clip(dir_ / "a.mp4", {.duration_secs = 0.5}).string();
  auto b = testing::make_clip(dir_ / "b.mp4", {.audio = false, .duration_secs = 0.5}).string();
  GenerateConfig c = config({Section{"s1", "Hook", {clip(a), clip(b)}, {}},
                             Section{"s2", "CTA", {clip(a), clip(b), clip(a)}, {}}});
  auto result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();

  auto events = app_.events();
  // Eight events: one progress event at count 0, one per combination for counts 1 to 6, then the
  // completion event.
  ASSERT_EQ(events.size(), 8u);
  auto progress = progress_events(events);
  ASSERT_EQ(progress.size(), 7u);
  for (std::uint64_t i = 0; i < 7; ++i) {
    EXPECT_EQ(progress[i].current, i);
    EXPECT_EQ(progress[i].total, 6u);
  }
  // The opening event comes before any file exists, so it carries an empty name.
  EXPECT_EQ(progress[0].file, "");
  EXPECT_EQ(events.back().name, "generation-complete");
  EXPECT_EQ(events.back().payload, generate_result_to_json(*result));

  EXPECT_EQ(result->total_generated, 6u);
  EXPECT_EQ(result->failed_count, 0u);
  EXPECT_FALSE(result->cancelled);
  EXPECT_EQ(result->output_dir, c.output_dir);
  EXPECT_TRUE(result->errors.empty());
  ASSERT_EQ(result->records.size(), 6u);
  std::set<std::string> names;
  // Accepts a UTC timestamp with no fraction or with three, six or nine fractional digits, always
  // ending in +00:00.
  const std::regex rfc3339(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00)");
  for (std::size_t i = 0; i < 6; ++i) {
    const auto& r = result->records[i];
    // Record i matches the (i+1)-th progress event, since progress[0] is the opening event; both
    // follow the order renders finished.
    EXPECT_EQ(r.filename, progress[i + 1].file);  // records in completion order
    EXPECT_EQ(r.filepath, (fs::path(c.output_dir) / r.filename).string());
    EXPECT_TRUE(fs::exists(r.filepath));
    ASSERT_TRUE(r.total_duration_sec.has_value());
    // Each combination joins two 0.5 second clips, so about 1.0 second; the 0.1 tolerance leaves
    // room for encoder rounding.
    EXPECT_NEAR(*r.total_duration_sec, 1.0, 0.1);
    EXPECT_TRUE(std::regex_match(*r.generated_at, rfc3339)) << *r.generated_at;
    ASSERT_EQ(r.sections.size(), 2u);
    EXPECT_EQ(r.sections[0].section_name, "Hook");
    names.insert(r.filename);
  }
  // CTA holds clip a twice, so names like "Hook-a_CTA-a" repeat and only the index keeps the six
  // files apart.
  EXPECT_EQ(names, (std::set<std::string>{"0001_Hook-a_CTA-a.mp4", "0002_Hook-a_CTA-b.mp4",
                                          "0003_Hook-a_CTA-a.mp4", "0004_Hook-b_CTA-a.mp4",
                                          "0005_Hook-b_CTA-b.mp4", "0006_Hook-b_CTA-a.mp4"}));
  // No child process of the test may outlive the run.
  EXPECT_EQ(testing::child_pids(), std::vector<int>{});
}

// Hook offers three picks (intro with its two variants, and plain) and Body offers two section
// variants, so the run has 3 x 2 = 6 combinations.
TEST_F(GenerationRunTest, OverlaysOneScriptPerDistinctPickAndFolderRemoved) {
  // Each output of this scripted ffmpeg holds three parts split by "---": its working folder, that
  // folder's entries, and text the test searches for filter fragments.
  state_.ffmpeg_path = stand_in("ffmpeg-writes-its-view");
  TextVariant big{"v1", "Big", {layer("BIG")}};
  // A variant without layers still gets its own script, here s0_c0_v1_svx.ass.
  TextVariant empty{"v2", "Empty", {}};  // no layers: still a script
  TextVariant offer_a{"sv1", "Offer A", {layer("A")}}, offer_b{"sv2", "Offer B", {layer("B")}};
  GenerateConfig c =
      config({Section{"s1", "Hook", {clip("/c/intro.mp4", {big, empty}), clip("/c/plain.mp4")}, {}},
              Section{"s2", "Body", {clip("/c/demo.mp4")}, {offer_a, offer_b}}},
             "{index}");
  auto result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->total_generated, 6u);

  const fs::path out = c.output_dir;
  // Part 0 of the first file is the working folder every other file must share.
  std::string cwd = parts_of(out / "0001.mp4").at(0);
  EXPECT_THAT(cwd, ::testing::StartsWith((tmp_ / "morvale_overlays_").string()));
  for (int i = 1; i <= 6; ++i) {
    std::vector<std::string> parts = parts_of(out / ("000" + std::to_string(i) + ".mp4"));
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0], cwd);  // one folder for the whole run
    // Four scripts serve six combinations: one per distinct pick, named
    // s<section>_c<clip>_v<variant>_sv<section variant> with x where a pick has none, listed
    // beside the crafted font.
    EXPECT_EQ(
        parts[1],
        "s0_c0_v0_svx.ass\ns0_c0_v1_svx.ass\ns1_c0_vx_sv0.ass\ns1_c0_vx_sv1.ass\nCrafted.ttf\n");
  }
  // Combination 0: Hook (clip 0, variant 0), Body (section variant 0); combination 5: plain clip.
  std::string first = parts_of(out / "0001.mp4").at(2);
  // In combination 1 the Hook chain burns in intro's first variant, right after the pixel format
  // step and before padding.
  EXPECT_THAT(first, ::testing::HasSubstr(
                         "format=yuv420p,ass=filename=s0_c0_v0_svx.ass:fontsdir=fonts,tpad="));
  // The same combination's Body chain uses the first section variant's script.
  EXPECT_THAT(first, ::testing::HasSubstr(
                         "format=yuv420p,ass=filename=s1_c0_vx_sv0.ass:fontsdir=fonts,tpad="));
  std::string last = parts_of(out / "0006.mp4").at(2);
  // Combination 6 picks the plain clip, whose chain goes from the pixel format straight to
  // padding, with no script.
  EXPECT_THAT(last, ::testing::HasSubstr(
                        "format=yuv420p,tpad=stop=0:stop_mode=clone,trim=end_frame=0[v0]"));
  EXPECT_THAT(last, ::testing::HasSubstr("ass=filename=s1_c0_vx_sv1.ass:fontsdir=fonts,tpad="));

  // The run's overlay folder is gone once the run returns.
  EXPECT_EQ(overlay_folders_left(), std::vector<std::string>{});
  // The empty stand-in outputs cannot be probed: their records carry no duration.
  for (const auto& r : result->records) EXPECT_EQ(r.total_duration_sec, std::nullopt);
  // A missing duration is written as JSON null, not dropped from the record.
  EXPECT_THAT(generate_result_to_json(*result),
              ::testing::HasSubstr("\"total_duration_sec\":null"));
}

// Four A clips by five B clips give twenty combinations; the caption on the first A clip puts
// overlay work into some of them.
TEST_F(GenerationRunTest, CancelMidwayThroughTwenty) {
  auto a = testing::make_clip(dir_ / "a.mp4", {.duration_secs = 1}).string();
  TextVariant caption{"v", "Caption", {layer("Sale")}};
  std::vector<Clip> four(4, clip(a)), five(5, clip(a));
  four[0].text_variants = {caption};
  GenerateConfig c =
      config({Section{"s1", "A", four, {}}, Section{"s2", "B", five, {}}}, "{index}");
  // The size is raised from the fixture's 96 x 64 for this run only.
  c.target_width = 1280;
  c.target_height = 720;
  // on_event is called for each event as it is emitted; the flag is raised when the second
  // combination is counted, so the run is cancelled with renders still to come.
  app_.on_event = [&](const Event& e) {
    if (e.name == "generation-progress" && progress_of(e).current == 2)
      state_.cancel_flag->store(true);
  };
  auto result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();

  EXPECT_TRUE(result->cancelled);
  auto progress = progress_events(app_.events());
  // Counted combinations, done or failed, stay below twenty, and the last progress count equals
  // them, with one event per counted combination plus the opening one.
  std::uint32_t counted = result->total_generated + result->failed_count;
  EXPECT_LT(counted, 20u);
  EXPECT_EQ(progress.back().current, counted);
  EXPECT_EQ(progress.size(), counted + 1);
  // At least one combination in flight or waiting when the flag rose is counted as failed, and
  // every error text is the cancellation text.
  EXPECT_GE(result->failed_count, 1u);
  EXPECT_THAT(result->errors, Each(std::string("Generation cancelled")));
  EXPECT_EQ(result->records.size(), result->total_generated);

  std::set<std::string> recorded;
  for (const auto& r : result->records) recorded.insert(r.filename);
  // Only recorded files remain in the output folder; a cancelled render leaves nothing behind.
  EXPECT_EQ(files_in_output(), recorded);  // no partial files
  EXPECT_EQ(testing::child_pids(), std::vector<int>{});
  EXPECT_EQ(overlay_folders_left(), std::vector<std::string>{});
}

// The song's cover picture is not treated as a video, so the combination of the song alone fails
// with the no-picture text and only the clip's combination, 0002, is written.
TEST_F(GenerationRunTest, AnAudioFileWithCoverArtIsNotRenderedAsAVideo) {
  auto song = testing::make_clip(dir_ / "song.m4a", {.video = false, .cover = true}).string();
  auto a = testing::make_clip(dir_ / "a.mp4", {.duration_secs = 0.5}).string();
  auto result = run(config({Section{"s", "S", {clip(song), clip(a)}, {}}}, "{index}"));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_generated, 1u);
  EXPECT_EQ(result->failed_count, 1u);
  EXPECT_THAT(result->errors,
              ElementsAre("The rendered file has no video stream: none of the combination's "
                          "clips holds a picture"));
  ASSERT_EQ(result->records.size(), 1u);
  EXPECT_EQ(result->records[0].filename, "0002.mp4");
  EXPECT_EQ(files_in_output(), (std::set<std::string>{"0002.mp4"}));
}

TEST_F(GenerationRunTest, CombinationsOfEqualNamesEachGetTheirOwnFile) {
  // This scripted ffmpeg writes the clip path it was given into the output, so each file's content
  // shows which clip it came from.
  state_.ffmpeg_path = stand_in("ffmpeg-writes-clip-path");
  // Two clips of one display name in one section, and a pattern without a varying token.
  GenerateConfig c =
      config({Section{"s", "Hook", {clip("/c/one/intro.mp4"), clip("/c/two/intro.mp4")}, {}}},
             "{sections}");
  // The pattern "{sections}" turns both combinations into "Hook-intro"; the second becomes
  // "Hook-intro_2".
  auto result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_generated, 2u);
  std::map<std::string, std::string> written;  // file name -> the clip it was rendered from
  for (const auto& r : result->records) {
    EXPECT_EQ(r.filepath, (fs::path(c.output_dir) / r.filename).string());
    written[r.filename] = r.sections.at(0).clip_path;
    // Content equal to the recorded clip path plus a newline proves each name went with its own
    // clip.
    EXPECT_EQ(testing::read_file(r.filepath), r.sections.at(0).clip_path + "\n");
  }
  EXPECT_EQ(written,
            (std::map<std::string, std::string>{{"Hook-intro.mp4", "/c/one/intro.mp4"},
                                                {"Hook-intro_2.mp4", "/c/two/intro.mp4"}}));
  EXPECT_EQ(files_in_output(), (std::set<std::string>{"Hook-intro.mp4", "Hook-intro_2.mp4"}));
  std::set<std::string> reported;
  for (const auto& p : progress_events(app_.events())) reported.insert(p.file);
  // The reported names are the two final names plus the opening event's empty name.
  EXPECT_EQ(reported, (std::set<std::string>{"", "Hook-intro.mp4", "Hook-intro_2.mp4"}));
}

// One bad poster image does not throw away a run's renders: each file stays without its
// poster and its combination fails with the poster step's text.
TEST_F(GenerationRunTest, APosterThatFailsKeepsTheRenders) {
  auto a = testing::make_clip(dir_ / "a.mp4", {.duration_secs = 0.3}).string();
  auto b = testing::make_clip(dir_ / "b.mp4", {.duration_secs = 0.3}).string();
  const std::string missing = (dir_ / "no-such-poster.jpg").string();
  // Each row gives a poster path and the matcher for the error text both combinations must carry.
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
    // The previous row's outputs are removed so files_in_output sees only this row's files.
    fs::remove_all(dir_ / "out");
    GenerateConfig cfg = config({Section{"s", "S", {clip(a), clip(b)}, {}}}, "{index}");
    cfg.thumbnail_path = c.poster;
    auto result = run(cfg);
    ASSERT_TRUE(result.ok()) << result.error();
    // Both renders fail on the poster step, yet their files remain.
    EXPECT_EQ(result->failed_count, 2u);
    EXPECT_EQ(result->total_generated, 0u);
    EXPECT_THAT(result->errors, ElementsAre(c.error, c.error));
    EXPECT_EQ(files_in_output(), (std::set<std::string>{"0001.mp4", "0002.mp4"}));
    for (const char* name : {"0001.mp4", "0002.mp4"}) {
      // Each kept file has exactly one video stream, encoded as H.264, so no poster picture was
      // attached.
      EXPECT_EQ(testing::stream_count(dir_ / "out" / name, "video"), 1) << name;
      EXPECT_EQ(testing::stream_entries(dir_ / "out" / name, "v:0").at("codec_name"), "h264");
    }
  }
}

// Scratch files of this program whose process has ended are removed; everything else stays.
TEST_F(GenerationRunTest, ARunRemovesScratchFilesLeftByAProgramThatIsGone) {
  // This scripted ffmpeg writes an empty output, so the run succeeds without real encoding.
  state_.ffmpeg_path = stand_in("ffmpeg-writes-empty");
  // Starting "true" and waiting for it yields a process id whose process has ended.
  auto ended = platform::Process::spawn({{"true"}, std::nullopt});
  ASSERT_TRUE(ended.ok()) << ended.error();
  ASSERT_TRUE(ended->wait().ok());
  // Pads a pid to ten digits, so 42 becomes "0000000042", the width the scratch names use.
  auto pid10 = [](long pid) {
    std::string digits = std::to_string(pid);
    return std::string(10 - digits.size(), '0') + digits;
  };
  // Pid 1 is the system's first process, which runs as long as the system does.
  const std::string gone = pid10(ended->pid()), alive = pid10(::getpid()), init = pid10(1);
  // Each stale name is ".morvale-", a ten-digit pid of an ended process, "-", eight lowercase hex
  // digits, and one of three endings.
  const std::set<std::string> stale = {
      ".morvale-" + gone + "-0000002a.part.mp4",
      ".morvale-" + gone + "-0000002b.part.mov.tmp.mp4",
      ".morvale-" + gone + "-0000002c.tmp",
  };
  // Each kept name either belongs to a running process or breaks the scratch form in one way: a
  // short counter, an extra ending, uppercase hex, a missing "morvale-", or a plain name.
  const std::set<std::string> kept = {
      ".morvale-" + alive + "-0000002a.part.mp4",  // this program, still running
      ".morvale-" + init + "-0000002a.tmp",        // any running process
      ".morvale-" + gone + "-2a.part.mp4",         // not the scratch form
      ".morvale-" + gone + "-0000002a.part.mp4.bak",
      ".morvale-" + gone + "-0000002A.tmp",
      "." + gone + "-0000002a.part.mp4",
      "ad.mp4",
  };
  fs::create_directories(dir_ / "out" / "sub");
  fs::create_directories(dir_ / "out" / "into");
  for (const auto& name : stale) testing::write_file(dir_ / "out" / name, "left over");
  for (const auto& name : kept) testing::write_file(dir_ / "out" / name, "keep");
  // The run only writes into "into", so the stale file in "sub" has to stay.
  testing::write_file(dir_ / "out" / "sub" / *stale.begin(), "in a folder the run does not write");
  // This stale file sits in the folder the run writes into, so it is removed.
  testing::write_file(dir_ / "out" / "into" / *stale.begin(), "in a folder the run writes into");
  // A scratch file of the running test process stays even in the folder the run writes into.
  testing::write_file(dir_ / "out" / "into" / *kept.begin(), "of a program still running");
  // The pattern "into/new" makes the single file into/new.mp4, so "into" is the one subfolder the
  // run writes.
  auto result = run(config({Section{"s", "S", {clip("/c/x.mp4")}, {}}}, "into/new"));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_generated, 1u);
  // What remains: every kept name, the new file, the live process's file in "into" and the stale
  // file in "sub".
  std::set<std::string> expected = kept;
  expected.insert({"into/new.mp4", "into/" + *kept.begin(), "sub/" + *stale.begin()});
  EXPECT_EQ(files_in_output(), expected);
}

// Two combinations of one 255-byte name: the second's suffix takes the place of the stem's end.
TEST_F(GenerationRunTest, EqualNamesOfTheLongestLengthBothFit) {
  state_.ffmpeg_path = stand_in("ffmpeg-writes-clip-path");
  // 251 bytes plus ".mp4" make 255, the longest name the tests allow.
  const std::string stem(251, 'n');
  auto result =
      run(config({Section{"s", "S", {clip("/c/x.mp4"), clip("/c/y.mp4")}, {}}}, stem + ".mp4"));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_generated, 2u) << (result->errors.empty() ? "" : result->errors[0]);
  // The suffix "_2" needs two bytes, so the stem is cut to 249: 249 + 2 + 4 = 255.
  EXPECT_EQ(files_in_output(),
            (std::set<std::string>{stem + ".mp4", stem.substr(0, 249) + "_2.mp4"}));
}

// Caps this program's address space at what it uses now plus `headroom` bytes, for as long as
// it lives; the children started meanwhile inherit the cap.
class AddressSpaceCap {
 public:
  // Reads VmSize (in KiB) from /proc/self/status and sets the soft limit to that size in bytes
  // plus headroom; the hard limit is copied from the saved values, so only the soft limit changes.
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
    // With 500000 KiB in use and 768 MiB of headroom, the cap is 512000000 + 805306368 =
    // 1317306368 bytes.
    capped.rlim_cur = used_kib * 1024 + headroom;
    // No cap is set when VmSize was not found (used_kib stays 0) or setrlimit refuses, and set()
    // then reports false.
    set_ = used_kib > 0 && ::setrlimit(RLIMIT_AS, &capped) == 0;
  }
  // Only a cap this object set is lifted, back to the saved soft and hard limits.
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
  // The empty-writing ffmpeg means only the probe can break this combination, and the endless
  // probe is what exhausts memory.
  state_.ffmpeg_path = stand_in("ffmpeg-writes-empty");
  state_.ffprobe_path = stand_in("ffprobe-endless");
  GenerateConfig c = config({Section{"s", "S", {clip("/c/x.mp4")}, {}}}, "{index}");
  std::optional<Result<GenerateResult>> result;
  {
    // 768 MiB over the current size is the headroom the run gets while the probe report keeps
    // growing.
    AddressSpaceCap cap(std::uint64_t{768} << 20);
    // Without the cap the endless report has no bound, so the test stops if the cap could not be
    // set.
    ASSERT_TRUE(cap.set());
    // The result lives in an optional so the run happens inside the cap's scope and the cap is
    // lifted before any check runs.
    result.emplace(run(c));
  }
  ASSERT_TRUE(result->ok()) << result->error();
  EXPECT_EQ((*result)->failed_count, 1u);
  EXPECT_EQ((*result)->total_generated, 0u);
  // The thrown std::bad_alloc becomes the combination's error text instead of ending the run.
  EXPECT_THAT((*result)->errors, ElementsAre("Internal error: std::bad_alloc"));
  EXPECT_TRUE(files_in_output().empty());
  EXPECT_EQ(testing::child_pids(), std::vector<int>{});
}

// With no sections the run still counts one combination, which has no clips and fails.
TEST_F(GenerationRunTest, RunWithoutSections) {
  GenerateConfig c = config({}, "{index}_{sections}_{variant}");
  // A folder two levels below the output folder that does not exist yet is created by the run.
  c.output_dir = (dir_.path() / "out" / "new" / "nested").string();
  auto result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_TRUE(fs::is_directory(c.output_dir));
  EXPECT_EQ(result->total_generated, 0u);
  EXPECT_EQ(result->failed_count, 1u);
  EXPECT_THAT(result->errors, ElementsAre("No clips to concatenate"));
  auto events = app_.events();
  // Three events: the opening progress, the one failed combination, and completion.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].payload, "{\"current\":0,\"total\":1,\"current_file\":\"\"}");
  // With no sections the pattern yields "0001", an empty sections token and "raw" for the variant
  // token.
  EXPECT_EQ(events[1].payload, "{\"current\":1,\"total\":1,\"current_file\":\"0001__raw.mp4\"}");
  EXPECT_EQ(events[2].name, "generation-complete");
}

TEST_F(GenerationRunTest, SixFailuresKeepFiveTextsAndAreLogged) {
  // Each render of this scripted ffmpeg exits with status 1 and a message naming the output path
  // it was given.
  state_.ffmpeg_path = stand_in("ffmpeg-fails-naming-output");
  // The ring buffer keeps up to twenty formatted messages, enough for all six failures.
  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(20);
  auto logger = log::logger("app_lib::commands::generate");
  logger->sinks().push_back(sink);
  GenerateConfig c =
      config({Section{"s", "S", std::vector<Clip>(6, clip("/c/x.mp4")), {}}}, "{index}");
  auto result = run(c);
  // The sink is taken off right after the run so it captures only this run's messages.
  logger->sinks().pop_back();
  ASSERT_TRUE(result.ok()) << result.error();

  EXPECT_EQ(result->failed_count, 6u);
  EXPECT_EQ(result->total_generated, 0u);
  EXPECT_TRUE(result->records.empty());
  auto progress = progress_events(app_.events());
  ASSERT_EQ(progress.size(), 7u);
  // The first five, in completion order; each names the file it was to become, not the scratch
  // file ffmpeg wrote.
  ASSERT_EQ(result->errors.size(), 5u);
  // Error i-1 names the final path of the file reported in progress event i, not a scratch name.
  for (std::size_t i = 1; i <= 5; ++i) {
    EXPECT_EQ(result->errors[i - 1], "ffmpeg failed (exit 1):\nbroken " +
                                         (fs::path(c.output_dir) / progress[i].file).string());
  }
  // All six failures are logged even though only five texts are kept in the result.
  std::vector<std::string> logged = sink->last_formatted();
  ASSERT_EQ(logged.size(), 6u);
  EXPECT_THAT(
      logged[0],
      ::testing::HasSubstr("[error] Failed to generate combination: " + result->errors[0] + "\n"));
  EXPECT_TRUE(files_in_output().empty());
}

TEST_F(GenerationRunTest, RecordsFollowCompletionOrder) {
  // The first render holds on until the second one has been reported.
  const fs::path release = dir_ / "release";
  // This scripted ffmpeg keeps the render of x waiting until the release file exists.
  state_.ffmpeg_path = stand_in("ffmpeg-holds-x-until", {release.string()});
  // Writing the release file only once 0002.mp4 has been reported makes the second render finish
  // first.
  app_.on_event = [&](const Event& e) {
    if (e.name == "generation-progress" && progress_of(e).file == "0002.mp4")
      testing::write_file(release, "");
  };
  GenerateConfig c =
      config({Section{"s", "S", {clip("/c/x.mp4"), clip("/c/y.mp4")}, {}}}, "{index}");
  auto result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->records.size(), 2u);
  // Records follow finishing order, so 0002 comes before 0001.
  EXPECT_EQ(result->records[0].filename, "0002.mp4");
  EXPECT_EQ(result->records[1].filename, "0001.mp4");
}

TEST_F(GenerationRunTest, AtMostFourRendersAtOnce) {
  fs::create_directories(dir_ / "running");
  // This scripted ffmpeg marks itself in "running" while it works and appends the count of renders
  // it saw at once to "counts".
  state_.ffmpeg_path = stand_in("ffmpeg-counts-renders-at-once",
                                {(dir_ / "running").string(), (dir_ / "counts").string()});
  GenerateConfig c =
      config({Section{"s", "S", std::vector<Clip>(10, clip("/c/x.mp4")), {}}}, "{index}");
  auto result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_generated, 10u);
  int most = 0;
  std::istringstream counts(testing::read_file(dir_ / "counts"));
  // The highest count any render saw over the run.
  for (int n; counts >> n;) most = std::max(most, n);
  EXPECT_LE(most, 4);
  EXPECT_GE(most, 2);  // they do overlap
}

TEST_F(GenerationRunTest, RefusedOutputNameFailsThatCombination) {
  state_.ffmpeg_path = stand_in("ffmpeg-writes-empty");
  // The section name "../escape" turns the pattern into "../escape-x.mp4", which points outside
  // the output folder.
  GenerateConfig c = config({Section{"s", "../escape", {clip("/c/x.mp4")}, {}}}, "{sections}.mp4");
  auto result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->failed_count, 1u);
  EXPECT_THAT(result->errors,
              ElementsAre("Failed to prepare output file ../escape-x.mp4: the name leads outside "
                          "the output folder"));
  // Nothing was written in the folder above the output folder.
  EXPECT_FALSE(fs::exists(dir_ / "escape-x.mp4"));
  // The refused combination is still reported, under the name the pattern produced.
  EXPECT_EQ(progress_events(app_.events()).back().file, "../escape-x.mp4");
}

TEST_F(GenerationRunTest, ANulInANameOrClipPathFailsThatCombinationAndKeepsTheFolder) {
  // Cut at the NUL, the output path would be the output folder itself, which a failed render
  // used to remove; the clip path would name another file.
  state_.ffmpeg_path = stand_in("ffmpeg-fails");
  const std::string nul(1, '\0');
  // Each row puts a NUL into one input; names show it in the error as the UTF-8 bytes EF BF BD
  // (U+FFFD), while the clip path row only checks the tool's refusal text.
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
    // The output folder is recreated in case the previous row left it missing, so each row starts
    // from an existing folder.
    fs::create_directories(dir_ / "out");
    auto result = run(config({c.section}, c.pattern));
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result->failed_count, 1u);
    EXPECT_THAT(result->errors, ElementsAre(c.error));
    // The failure leaves the output folder in place and empty.
    EXPECT_TRUE(fs::is_directory(dir_ / "out"));
    EXPECT_EQ(files_in_output(), std::set<std::string>{});
  }
}

TEST_F(GenerationRunTest, RejectionsSendNoEventAndClearTheCancelFlag) {
  // A plain file named "a-file" makes any folder below it impossible to create, which gives the
  // ENOTDIR text.
  testing::write_file(dir_ / "a-file", "");
  // This resources folder offers only a .ttc font, which the run does not count as an overlay
  // font.
  fs::create_directories(dir_ / "ttc-only" / "fonts");
  testing::write_file(dir_ / "ttc-only" / "fonts" / "x.ttc", "");
  struct Case {
    GenerateConfig config;
    fs::path resources;
    std::string error;
  };
  // A section without clips leaves no combination at all, since every combination needs one clip
  // from every section.
  GenerateConfig no_clips =
      config({Section{"s1", "A", {clip("/c/x.mp4")}, {}}, Section{"s2", "B", {}, {}}});
  GenerateConfig bad_dir = config({Section{"s1", "A", {clip("/c/x.mp4")}, {}}});
  bad_dir.output_dir = (dir_ / "a-file" / "out").string();
  GenerateConfig nul_dir = config({Section{"s1", "A", {clip("/c/x.mp4")}, {}}});
  // The explicit length 11 keeps the NUL and the text after it in the string instead of ending it
  // there.
  nul_dir.output_dir = (dir_ / "out").string() + std::string("\0/elsewhere", 11);
  // A section variant needs overlay fonts, so this config is run against the ttc-only resources.
  GenerateConfig no_fonts =
      config({Section{"s1", "A", {clip("/c/x.mp4")}, {TextVariant{"v", "V", {}}}}});
  GenerateConfig odd_width = config({Section{"s1", "A", {clip("/c/x.mp4")}, {}}});
  odd_width.target_width = 1081;
  odd_width.target_height = 1920;
  odd_width.output_dir = (dir_ / "odd").string();
  // Copies the odd-width config, then makes the width even and the height odd, so each dimension
  // is refused on its own.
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
  // Relative output folders would resolve under this empty working folder, which the test checks
  // afterwards.
  const fs::path working = dir_ / "working";
  fs::create_directories(working);
  // Held in an optional so the previous folder can be restored before the working folder is
  // listed.
  std::optional<InFolder> in_working(working);
  for (const auto& c : cases) {
    // The row number is the pointer distance from the first case.
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    // A fresh app per row, with that row's resources, so each row's events are checked on their
    // own.
    TestApp app({.resources = c.resources});
    // The flag is raised before each run so the check below shows the rejection cleared it.
    state_.cancel_flag->store(true);
    auto result = run(c.config, app);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    // A rejected run emits nothing, not even the opening progress event.
    EXPECT_TRUE(app.events().empty());
    EXPECT_FALSE(state_.cancel_flag->load());
  }
  // The NUL row cut at the NUL would have named the plain output folder; no file appears there.
  EXPECT_FALSE(fs::exists(dir_ / "out" / "0001_A-x.mp4"));
  EXPECT_FALSE(fs::exists(dir_ / "odd"));  // refused before the folder is made
  // Returns to the previous folder before the working folder is checked for leftovers.
  in_working.reset();
  EXPECT_EQ(testing::names_in(working), std::vector<std::string>{});
  EXPECT_EQ(overlay_folders_left(), std::vector<std::string>{});
}

TEST_F(GenerationRunTest, TheFilesARunWritesAreTheOnesAskedAboutBeforeTheNext) {
  // Names equal but for case must end up unique: "S-Clip" and "S-clip" become "S-Clip.mp4" and
  // "S-clip_2.mp4".
  state_.ffmpeg_path = stand_in("ffmpeg-writes-empty");
  // Names equal but for case, as on a USB stick: the run makes them unique, and so does the
  // question before it.
  GenerateConfig c =
      config({Section{"s", "S", {clip("/c/Clip.mp4"), clip("/c/clip.mp4"), clip("/c/x.mp4")}, {}}},
             "{sections}");
  // Before the run the output folder holds none of the names the run will write.
  auto before = find_existing_outputs(c);
  ASSERT_TRUE(before.ok()) << before.error();
  EXPECT_EQ(*before, std::vector<std::string>{});
  auto result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();
  std::set<std::string> written;
  for (const auto& r : result->records) written.insert(r.filename);
  EXPECT_EQ(written, (std::set<std::string>{"S-Clip.mp4", "S-clip_2.mp4", "S-x.mp4"}));
  EXPECT_EQ(files_in_output(), written);
  // After the run the same query lists exactly the three written names, in this order.
  auto after = find_existing_outputs(c);
  ASSERT_TRUE(after.ok()) << after.error();
  EXPECT_EQ(*after, (std::vector<std::string>{"S-Clip.mp4", "S-clip_2.mp4", "S-x.mp4"}));
}

TEST_F(GenerationRunTest, CancelBeforeARunHasNoEffectOnIt) {
  state_.ffmpeg_path = stand_in("ffmpeg-writes-empty");
  // The flag is raised before the run starts; the run still renders both combinations and is not
  // cancelled.
  state_.cancel_flag->store(true);
  auto result = run(config({Section{"s", "S", {clip("/c/x.mp4"), clip("/c/y.mp4")}, {}}}));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_FALSE(result->cancelled);
  EXPECT_EQ(result->total_generated, 2u);
}

TEST_F(GenerationRunTest, ShutDownWaitsForRunsAndStopsTheirRenders) {
  // This scripted ffmpeg writes its output and then never exits, so renders stay in flight until
  // they are stopped.
  state_.ffmpeg_path = stand_in("ffmpeg-writes-then-hangs");
  TextVariant caption{"v", "Caption", {layer("Sale")}};
  GenerateConfig c =
      config({Section{"s", "S", std::vector<Clip>(8, clip("/c/x.mp4", {caption})), {}}}, "{index}");
  std::optional<Result<GenerateResult>> result;
  // The run goes on its own thread so the test can wait for output files and shut down while it is
  // still rendering.
  std::thread runner([&] { result.emplace(run(c)); });
  // Shut down once renders are under way.
  for (int i = 0; i < 6000 && files_in_output().size() < 4; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Four files are in place once four renders are under way at once.
  EXPECT_EQ(files_in_output().size(), 4u);
  // Returns only once the run has finished.
  wait_for_generation_runs();
  // The run had finished (its completion sent) by the time the wait returned.
  EXPECT_EQ(app_.events().back().name, "generation-complete");
  // The thread's run has returned by now, so joining does not wait on renders.
  runner.join();
  ASSERT_TRUE(result->ok());
  const GenerateResult& r = result->value();
  EXPECT_TRUE(r.cancelled);
  // The four renders in flight are counted as failed with the cancellation text, and their files
  // are removed.
  EXPECT_EQ(r.failed_count, 4u);
  EXPECT_THAT(r.errors, Each(std::string("Generation cancelled")));
  EXPECT_TRUE(files_in_output().empty());
  EXPECT_EQ(testing::child_pids(), std::vector<int>{});
  EXPECT_EQ(overlay_folders_left(), std::vector<std::string>{});
}

// Two sections of two clips give four combinations, and clip a sits in both sections.
TEST_F(GenerationRunTest, EachClipIsProbedOncePerRunAndNoFinishedFileAtAll) {
  auto a = testing::make_clip(dir_ / "a.mp4", {.width = 96, .height = 64, .duration_secs = 0.3});
  auto b = testing::make_clip(dir_ / "b.mp4", {.width = 96, .height = 64, .duration_secs = 0.3});
  auto c = testing::make_clip(dir_ / "c.mp4", {.width = 96, .height = 64, .duration_secs = 0.3});
  const fs::path log = dir_ / "probes.log";
  // This ffprobe writes each path it is given to the log, one line per call.
  state_.ffprobe_path = stand_in("ffprobe-logging", {log.string()});
  GenerateConfig cfg = config(
      {Section{"s1", "Hook", {clip(a), clip(b)}, {}}, Section{"s2", "CTA", {clip(a), clip(c)}, {}}},
      "{index}");
  auto result = run(cfg);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->total_generated, 4u);

  // A finished file's picture and length are read from its own index: ffprobe of the file
  // reports that very length.
  for (const auto& r : result->records) {
    SCOPED_TRACE(r.filename);
    ASSERT_TRUE(r.total_duration_sec.has_value());
    auto probed = probe_clip_info("ffprobe", r.filepath);
    ASSERT_TRUE(probed.ok()) << probed.error();
    // Comparing bit patterns demands the very same double ffprobe reports for the finished file,
    // not one merely close to it.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*r.total_duration_sec),
              std::bit_cast<std::uint64_t>(probed->duration_secs));
    // Two 0.3 second clips make about 0.6 seconds.
    EXPECT_NEAR(*r.total_duration_sec, 0.6, 0.1);  // the shared probes' lengths
  }
  // Each of the three clips appears exactly once, and no finished file appears in the log.
  EXPECT_EQ(lines_counted(log),
            (std::map<std::string, int>{{a.string(), 1}, {b.string(), 1}, {c.string(), 1}}));
}

TEST_F(GenerationRunTest, AFinishedFilesProbeDoesNotHoldUpTheNextRender) {
  // The length probes of the first four files wait until the fifth render has started; a run
  // whose workers sat in those probes would never start it, and the probes give up late.
  const fs::path go = dir_ / "fifth-render-started", late = dir_ / "a-probe-gave-up";
  // This ffmpeg creates the "go" file when the fifth render starts.
  state_.ffmpeg_path = stand_in("ffmpeg-marks-fifth-render", {go.string()});
  // This ffprobe waits for "go" and, if it gives up waiting, leaves the "late" file.
  state_.ffprobe_path = stand_in("ffprobe-waits-for", {go.string(), late.string()});
  std::vector<Clip> clips;
  for (int i = 1; i <= 5; ++i) clips.push_back(clip("/c/x" + std::to_string(i) + ".mp4"));
  GenerateConfig c = config({Section{"s", "S", clips, {}}}, "{index}");
  auto result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_generated, 5u);
  // The fifth render did start, and no probe gave up waiting for it.
  EXPECT_TRUE(fs::exists(go));
  EXPECT_FALSE(fs::exists(late));
}

// Every clip of the run is probed from the run's start, and a render starts once its own clips
// are known: here each render waits for the probe of the last combination's clip, which a run
// that probed each clip only in its own job would reach only after a render had given up.
TEST_F(GenerationRunTest, TheLastCombinationsClipIsProbedWhileTheFirstRendersRun) {
  const fs::path probed = dir_ / "last-clip-probed", late = dir_ / "a-render-gave-up";
  // This ffprobe creates the marker file once the sixth clip is probed.
  state_.ffprobe_path = stand_in("ffprobe-marks-sixth-clip", {probed.string()});
  // Each render waits for that marker and leaves "late" if it gives up.
  state_.ffmpeg_path = stand_in("ffmpeg-waits-for", {probed.string(), late.string()});
  std::vector<Clip> clips;
  for (int i = 1; i <= 6; ++i) clips.push_back(clip("/c/x" + std::to_string(i) + ".mp4"));
  auto result = run(config({Section{"s", "S", clips, {}}}, "{index}"));
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->total_generated, 6u);
  // No render gave up, so the sixth clip was probed while the first renders were waiting.
  EXPECT_FALSE(fs::exists(late));
}

// Where a clip's sound begins is learnt by each run: a clip replaced at the same path between
// two runs (its sound first late, then early) is lined up anew, its beep with its flash.
TEST_F(GenerationRunTest, AClipReplacedBetweenTwoRunsIsLinedUpAnew) {
  // One path is rewritten for both values so the second run reads a replaced file at the same
  // path.
  const fs::path clip_path = dir_ / "c.mp4";
  // The sound is first 0.2 seconds late, then 0.2 seconds early.
  for (double late : {0.2, -0.2}) {
    SCOPED_TRACE(late);
    testing::make_counting_clip(clip_path,
                                {.duration_secs = 1.0, .mark_secs = 0.5, .sound_late_secs = late});
    GenerateConfig c = config({Section{"s", "S", {clip(clip_path.string())}, {}}}, "{index}");
    // std::to_string gives "0.200000" and "-0.200000", so each value gets its own output folder.
    c.output_dir = (dir_ / ("out" + std::to_string(late))).string();
    c.target_width = c.target_height = 64;  // the clip's own size, for its marks
    auto result = run(c);
    ASSERT_TRUE(result.ok()) << result.error();
    ASSERT_EQ(result->records.size(), 1u) << (result->errors.empty() ? "" : result->errors[0]);
    const fs::path out = result->records[0].filepath;
    auto marks = testing::frame_marks(out);
    // The first marked frame is the flash.
    auto flash = std::find_if(marks.begin(), marks.end(), [](const auto& m) { return m.marked; });
    ASSERT_NE(flash, marks.end());
    std::vector<float> sound = testing::mono_samples(out);
    // The first sample louder than 0.1 is the beep.
    auto beep =
        std::find_if(sound.begin(), sound.end(), [](float v) { return std::fabs(v) > 0.1f; });
    ASSERT_NE(beep, sound.end());
    // Seconds from sample index at 44100 per second against frame index at 30 per second must
    // agree within 2 ms: a flash at frame 15 (0.5 s) needs the beep within 88 samples of 22050.
    EXPECT_NEAR((beep - sound.begin()) / 44100.0, (flash - marks.begin()) / 30.0, 0.002);
  }
}

// Delivers the first job's report only after every other job has finished its length probe and
// had time to report too, so a report that slipped past it would arrive first. Events are kept
// in the order their delivery ends, which is the order the page sees them.
class SlowFirstReportApp : public TestApp {
 public:
  // others is how many output files besides the first must show up in the probe log before the
  // first report is let through.
  SlowFirstReportApp(fs::path resources, fs::path probe_log, std::size_t others)
      : TestApp({.resources = std::move(resources)}),
        probe_log_(std::move(probe_log)),
        others_(others) {}
  // Spots the first report by the text "\"current\":1," in a progress payload.
  void emit(std::string_view event, std::string payload) override {
    bool first_report =
        event == "generation-progress" && payload.find("\"current\":1,") != std::string::npos;
    std::unique_lock lock(mutex_);
    // emits_ counts every call that has entered emit, so the first report can tell when another
    // one has arrived after it.
    ++emits_;
    arrived_.notify_all();
    // The lock is dropped during the wait so other reports can enter and be counted; the wait
    // polls up to sixty seconds for others + 1 output files in the probe log, then up to one
    // second for one more emit.
    if (first_report) {
      std::size_t seen = emits_;
      lock.unlock();
      for (int i = 0; i < 6000 && length_probes() < others_ + 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      lock.lock();
      arrived_.wait_for(lock, std::chrono::seconds(1), [&] { return emits_ > seen; });
    }
    lock.unlock();
    // Recording happens after the lock is released, so the recorded order is the order in which
    // calls to emit finish.
    TestApp::emit(event, std::move(payload));
  }

 private:
  // Counts the distinct logged paths under an "/out/" folder, which are the finished files whose
  // length was probed.
  std::size_t length_probes() const {
    std::size_t files = 0;
    for (const auto& [path, count] : lines_counted(probe_log_))
      files += path.find("/out/") != std::string::npos;
    return files;
  }

  fs::path probe_log_;
  std::size_t others_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::size_t emits_ = 0;
};

TEST_F(GenerationRunTest, ProgressRisesInEmissionOrderWhenAnEarlyJobReportsSlowly) {
  const fs::path log = dir_ / "length-probes.log";
  state_.ffmpeg_path = stand_in("ffmpeg-writes-empty");
  state_.ffprobe_path = stand_in("ffprobe-logs-and-fails", {log.string()});
  // With others = 3, the first report waits until all four outputs have had their length probed.
  SlowFirstReportApp app(dir_ / "resources", log, 3);
  GenerateConfig c =
      config({Section{"s", "S", std::vector<Clip>(4, clip("/c/x.mp4")), {}}}, "{index}");
  auto result = run(c, app);
  ASSERT_TRUE(result.ok()) << result.error();
  std::vector<std::uint64_t> currents;
  for (const auto& p : progress_events(app.events())) currents.push_back(p.current);
  // Even with the first report held back, the recorded counts rise 0, 1, 2, 3, 4 in the order they
  // were delivered.
  EXPECT_EQ(currents, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
}

TEST_F(GenerationRunTest, TheRunHandsItsScaleModeMusicAndPosterToEveryRender) {
  // A wide silent clip in a narrower frame: "fit" would bar it above and below, "cover" fills
  // the frame; the only sound is the music's.
  auto wide = testing::make_clip(
      dir_ / "wide.mp4", {.audio = false, .width = 192, .height = 64, .duration_secs = 0.5});
  // The 2 second music covers the 1 second of video, and loop mode repeats it as needed.
  auto music = testing::make_clip(dir_ / "music.m4a", {.video = false, .duration_secs = 2});
  auto poster = testing::make_image(dir_ / "poster.jpg", 64, 64);
  GenerateConfig c =
      config({Section{"s", "S", {clip(wide.string()), clip(wide.string())}, {}}}, "{index}");
  // Cover mode scales the 192 x 64 clip to fill the 96 x 64 frame, which fit mode would show with
  // bars above and below.
  c.scale_mode = ScaleMode::cover;
  c.thumbnail_path = poster.string();
  AudioSettings audio;
  audio.music_path = music.string();
  audio.music_volume = 100;
  audio.original_volume = 100;
  audio.music_behavior = MusicBehavior::loop;
  audio.fade_out = false;
  c.audio_settings = audio;
  auto result = run(c);
  ASSERT_TRUE(result.ok()) << result.error();
  ASSERT_EQ(result->total_generated, 2u) << (result->errors.empty() ? "" : result->errors[0]);
  for (const auto& r : result->records) {
    SCOPED_TRACE(r.filename);
    // Above 40, well over the roughly 16 of black bars, so the top rows hold picture.
    EXPECT_GT(top_rows_luma(r.filepath), 40.0);                     // no bars
    // The clips are silent, so sound at the 0.5 second mark above -40 dB comes from the music.
    EXPECT_GT(testing::mean_volume_db(r.filepath, 0, 0.5), -40.0);  // the music's tone
    // The poster is the second video stream, an MJPEG picture flagged as an attached picture.
    auto pic = testing::stream_entries(r.filepath, "v:1");
    EXPECT_EQ(pic["codec_name"], "mjpeg");
    EXPECT_EQ(pic["DISPOSITION:attached_pic"], "1");
  }
}

}  // namespace
}  // namespace morvale
