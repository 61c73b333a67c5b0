/*
 * Tests the onboarding flags file and the demo clip lookup against a `TestApp` whose data and
 * resource folders can be made to vanish. `read_onboarding_state` takes whatever it cannot use as
 * all-false and never changes the file. `save_onboarding_state` creates the folder, rewrites the
 * whole file in a fixed pretty form, and leaves the earlier file untouched when it fails.
 * `get_demo_clip_path` looks only in the resource folder's `demo` folder when that folder exists,
 * and otherwise in the build's demo output. The last test runs ffprobe and ffmpeg over the six
 * clips the build makes.
 */
#include "commands/onboarding.hpp"

#include <gtest/gtest.h>

#include <set>

#include "platform/process.hpp"
#include "support/env.hpp"
#include "support/fixtures.hpp"
#include "support/other_user.hpp"
#include "support/readonly.hpp"
#include "support/test_app.hpp"

namespace morvale {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::TestApp;

// The build's own demo output, used by the lookup when the resource folder has no `demo` folder,
// and probed by the clip test.
const fs::path build_demo_dir = fs::path(MORVALE_OUTPUT_DIR) / "demo";
// All six clips the build is expected to produce; the clip test checks each one and needs six
// distinct middle frames.
const char* const demo_clips[] = {"hook-1.mp4", "hook-2.mp4", "body-1.mp4",
                                  "body-2.mp4", "cta-1.mp4",  "cta-2.mp4"};

// ---- the onboarding file ----

// The JSON text followed by blanks up to `size` bytes.
std::string padded(std::string json, std::size_t size) {
  // Growing the string fills the new bytes with spaces, so the JSON stays valid and only the size
  // changes: a 21-byte object padded to 1048576 bytes sits exactly at the 1 MiB limit.
  json.resize(size, ' ');
  return json;
}

TEST(OnboardingState, LivesInTheAppDataFolder) {
  TestApp app{TestApp::first_start};
  EXPECT_EQ(*onboarding_state_path(app), app.data_dir() / "onboarding.json");
  app.forget_app_data_dir();
  // Once the data folder is unknown, the path lookup answers with an error rather than with a
  // fallback location.
  EXPECT_EQ(onboarding_state_path(app).error(), "failed to get app data dir");
}

TEST(ReadOnboardingState, WithoutAFileAllFlagsAreFalseAndNothingIsCreated) {
  TestApp app{TestApp::first_start};
  EXPECT_EQ(read_onboarding_state(app), OnboardingState{});
  // Reading must not create the data folder as a side effect.
  EXPECT_FALSE(fs::exists(app.data_dir()));
}

TEST(ReadOnboardingState, ReadsWhatItCanAndTakesEverythingElseAsFalse) {
  // One file body per row and the four flags expected from it, in the order demo_loaded,
  // demo_generated, own_project_started, add_section_tooltip_shown.
  struct Case {
    std::string content;
    OnboardingState expected;
  } cases[] = {
      {R"({"demo_loaded": true})", {true, false, false, false}},
      {R"({"demo_generated": true, "add_section_tooltip_shown": true, "theme": {"x": [1]}})",
       {false, true, false, true}},
      {R"([true])", {true, false, false, false}},
      {R"([false, false, true, true])", {false, false, true, true}},
      {R"({})", {}},
      {"abc", {}},
      {"", {}},
      {R"([true, true, true, true, true])", {}},              // more elements than flags
      {R"({"demo_loaded": true, "demo_loaded": true})", {}},  // a repeated key
      {R"({"demo_loaded": "yes"})", {}},
      {"{\"demo_loaded\": true, \"x\": \"\xFF\"}", {}},  // not UTF-8
      // Valid, but padded to 1 MiB, and one byte past it: larger counts as unreadable.
      {padded(R"({"demo_loaded": true})", 1024 * 1024), {true, false, false, false}},
      {padded(R"({"demo_loaded": true})", 1024 * 1024 + 1), {}},
  };
  TestApp app{TestApp::first_start};
  // The folder is made once; each row then overwrites the same file.
  fs::create_directories(app.data_dir());
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    testing::write_file(app.data_dir() / "onboarding.json", c.content);
    EXPECT_EQ(read_onboarding_state(app), c.expected) << c.content;
    // Every row, readable or not, must leave the file's bytes as they were.
    EXPECT_EQ(testing::read_file(app.data_dir() / "onboarding.json"), c.content)
        << "the file is left alone";
  }
  fs::remove(app.data_dir() / "onboarding.json");
  // A directory at the file's name cannot be read as a file, so the result is all-false.
  fs::create_directory(app.data_dir() / "onboarding.json");
  EXPECT_EQ(read_onboarding_state(app), OnboardingState{});
  app.forget_app_data_dir();
  // An unknown data folder also yields all-false rather than an error.
  EXPECT_EQ(read_onboarding_state(app), OnboardingState{});
}

TEST(SaveOnboardingState, CreatesTheFolderAndWritesThePrettyForm) {
  TestApp app{TestApp::first_start};
  // The folder does not exist before this call; the save has to create it.
  ASSERT_TRUE(save_onboarding_state(app, {.demo_loaded = true}));
  EXPECT_EQ(testing::read_file(app.data_dir() / "onboarding.json"),
            "{\n"
            "  \"demo_loaded\": true,\n"
            "  \"demo_generated\": false,\n"
            "  \"own_project_started\": false,\n"
            "  \"add_section_tooltip_shown\": false\n"
            "}");
  // Reading the saved file back gives the same flags, so the pretty form is a valid input.
  EXPECT_EQ(read_onboarding_state(app), (OnboardingState{true, false, false, false}));
}

TEST(SaveOnboardingState, RewritesTheWholeFileWithTheFourFlagsOnly) {
  TestApp app{TestApp::first_start};
  fs::create_directories(app.data_dir());
  testing::write_file(app.data_dir() / "onboarding.json",
                      R"({"own_project_started": true, "legacy": 1})");
  OnboardingState state = read_onboarding_state(app);
  // The unknown `legacy` key is ignored on read and is dropped when the file is saved again.
  EXPECT_EQ(state, (OnboardingState{false, false, true, false}));
  state.add_section_tooltip_shown = true;
  ASSERT_TRUE(save_onboarding_state(app, state));
  EXPECT_EQ(testing::read_file(app.data_dir() / "onboarding.json"),
            "{\n"
            "  \"demo_loaded\": false,\n"
            "  \"demo_generated\": false,\n"
            "  \"own_project_started\": true,\n"
            "  \"add_section_tooltip_shown\": true\n"
            "}");
}

TEST(SaveOnboardingState, AnswersEachFailureWithItsText) {
  TestApp app{TestApp::first_start};
  // The folder's parent is a file, so the folder cannot be made.
  fs::create_directories(app.data_dir().parent_path().parent_path());
  // A file stands where the data folder's parent belongs, so creating the folder fails with
  // ENOTDIR, which is os error 20.
  testing::write_file(app.data_dir().parent_path(), "a file where a folder belongs");
  EXPECT_EQ(save_onboarding_state(app, {}).error(),
            "Failed to create app data dir: Not a directory (os error 20)");
  app.forget_app_data_dir();
  // The lookup error is wrapped in the same prefix as an OS error.
  EXPECT_EQ(save_onboarding_state(app, {}).error(),
            "Failed to create app data dir: failed to get app data dir");
}

// A data folder that leads into another user's folder open to all (a link at $XDG_DATA_HOME)
// gets the same check as the cache folders: refused, and nothing is written there.
TEST(SaveOnboardingState, ADataFolderOfAnotherUserIsRefusedAndReceivesNothing) {
  testing::SharedRoot place;
  // Skipped when no second user is available to own the folder.
  if (auto why = testing::why_no_second_user(place.path())) GTEST_SKIP() << *why;
  // The target is open to all (0777) but owned by the other user, so only the ownership check can
  // refuse it.
  const auto theirs = testing::make_folder(place / "theirs", 0777, testing::kOtherUser);
  const auto data_home = testing::make_link(place / "data", theirs, testing::kOtherUser);
  TestApp app{
      TestApp::Folders{.app_data = data_home / "com.tallowick.morvale", .resources = std::nullopt}};
  EXPECT_EQ(
      save_onboarding_state(app, {.demo_loaded = true}).error(),
      "Failed to create app data dir: not a folder of this user's own: " + data_home.string());
  // Nothing, not even a temporary file, may appear in the other user's folder.
  EXPECT_EQ(testing::names_in(theirs), std::vector<std::string>{});
}

TEST(SaveOnboardingState, AFailedSaveLeavesTheEarlierFileIntact) {
  TestApp app{TestApp::first_start};
  ASSERT_TRUE(save_onboarding_state(app, {.demo_loaded = true}));
  const std::string before = testing::read_file(app.data_dir() / "onboarding.json");
  {
    // While the folder is immutable, the replacement cannot be written; `refusal()` supplies the
    // error text the system gives.
    testing::ImmutableDir frozen(app.data_dir());
    EXPECT_EQ(save_onboarding_state(app, {.demo_generated = true}).error(),
              std::string("Failed to write onboarding state: ") + frozen.refusal());
  }
  {
    // A 20-byte size limit is smaller than the pretty form of four flags, so the write fails with
    // EFBIG (os error 27).
    testing::FileSizeLimit limit(20);
    EXPECT_EQ(save_onboarding_state(app, {.demo_generated = true}).error(),
              "Failed to write onboarding state: File too large (os error 27)");
  }
  // After both failures, the file holds the bytes of the first save.
  EXPECT_EQ(testing::read_file(app.data_dir() / "onboarding.json"), before);
  EXPECT_EQ(read_onboarding_state(app), (OnboardingState{true, false, false, false}));
}

// ---- demo clips ----

TEST(GetDemoClipPath, PrefersTheResourceFoldersDemoFolder) {
  TestApp app{TestApp::first_start};
  const auto resources = *app.resource_dir();
  fs::create_directories(resources / "demo");
  testing::write_file(resources / "demo/hook-1.mp4", "clip");
  // The found path is the resource folder's copy, not the build's.
  EXPECT_EQ(*get_demo_clip_path(app, "hook-1.mp4"), (resources / "demo/hook-1.mp4").string());
  // The folder was chosen, so a name it lacks is not looked for elsewhere.
  EXPECT_EQ(get_demo_clip_path(app, "hook-2.mp4").error(),
            "Demo clip not found: " + (resources / "demo/hook-2.mp4").string());
}

// The resource folder exists but has no `demo` folder, so the build's folder is used, and a name
// missing there is reported with the build path.
TEST(GetDemoClipPath, FallsBackToTheBuildsDemoFolder) {
  TestApp app{TestApp::first_start};
  fs::create_directories(*app.resource_dir());
  EXPECT_EQ(*get_demo_clip_path(app, "body-2.mp4"), (build_demo_dir / "body-2.mp4").string());
  EXPECT_EQ(get_demo_clip_path(app, "nope.mp4").error(),
            "Demo clip not found: " + (build_demo_dir / "nope.mp4").string());
  app.forget_resource_dir();
  // With no resource folder at all, the build's folder is used as well.
  EXPECT_EQ(*get_demo_clip_path(app, "cta-1.mp4"), (build_demo_dir / "cta-1.mp4").string());
}

TEST(GetDemoClipPath, NamesThatLeaveTheDemoFolderAreNotFound) {
  TestApp app{TestApp::first_start};
  const auto resources = *app.resource_dir();
  fs::create_directories(resources / "demo/sub");
  testing::write_file(resources / "secret.txt", "not a demo clip");
  testing::write_file(resources / "demo/sub/x.mp4", "");
  // Each name tries to escape `demo`, name it, or go into a subfolder; all are reported as not
  // found under `demo`, and the secret file and `sub/x.mp4` are never returned.
  for (const std::string name : {"../secret.txt", "/etc/hostname", "..", ".", "", "sub/x.mp4"}) {
    EXPECT_EQ(get_demo_clip_path(app, name).error(),
              "Demo clip not found: " + (resources / "demo").string() + "/" + name)
        << name;
  }
}

TEST(GetDemoClipPath, RefusesANameHoldingANul) {
  TestApp app{TestApp::first_start};
  const auto resources = *app.resource_dir();
  fs::create_directories(resources / "demo");
  testing::write_file(resources / "demo/hook-1.mp4", "clip");
  // Cut at the NUL, the first would name a clip that exists.
  for (const std::string& name :
       {std::string("hook-1.mp4\0.txt", 15), std::string("\0", 1), std::string("../\0x", 5)}) {
    EXPECT_EQ(get_demo_clip_path(app, name).error(),
              "Failed to find demo clip: the path contains a NUL character");
  }
}

TEST(GetDemoClipPath, ShowsUnprintableBytesAsReplacementCharacters) {
  TestApp app{TestApp::first_start};
  fs::create_directories(*app.resource_dir() / "demo");
  // The invalid byte 0xFF appears in the error as the three-byte UTF-8 replacement character, so
  // the message stays valid UTF-8.
  EXPECT_EQ(
      get_demo_clip_path(app, "clip\xFF.mp4").error(),
      "Demo clip not found: " + (*app.resource_dir() / "demo").string() + "/clip\xEF\xBF\xBD.mp4");
}

std::string probe(const fs::path& clip) {
  // Asks for each stream's codec type, name and size, and the container's duration, one
  // `key=value|...` line per section.
  auto out =
      platform::run_to_completion({"ffprobe", "-v", "error", "-show_entries",
                                   "stream=codec_type,codec_name,width,height:format=duration",
                                   "-of", "compact=nk=0", clip.string()});
  // Any failure to start or a nonzero exit becomes a fixed text, which then fails the `find`
  // checks below with that text shown.
  return out && out->status.success() ? out->out : "ffprobe failed";
}

TEST(DemoClips, TheBuildMakesSixShortDistinctClipsWithSound) {
  std::set<std::string> frames;
  for (const char* name : demo_clips) {
    const auto clip = build_demo_dir / name;
    ASSERT_TRUE(fs::exists(clip)) << clip;
    const std::string report = probe(clip);
    // Requires an H.264 video stream in 720×1280 portrait form.
    EXPECT_NE(report.find("codec_name=h264|codec_type=video|width=720|height=1280"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("codec_name=aac|codec_type=audio"), std::string::npos) << report;
    const auto at = report.find("duration=");
    ASSERT_NE(at, std::string::npos) << report;
    // The 9 skips the text `duration=`; `stod` reads the number and stops at the newline after it.
    const double seconds = std::stod(report.substr(at + 9));
    EXPECT_GE(seconds, 2.0) << name;
    EXPECT_LE(seconds, 5.0) << name;
    // A checksum of the middle frame: no two clips look alike.
    auto md5 = platform::run_to_completion({"ffmpeg", "-v", "error", "-ss", "1", "-i",
                                            clip.string(), "-frames:v", "1", "-f", "md5", "-"});
    ASSERT_TRUE(md5 && md5->status.success());
    frames.insert(md5->out);
  }
  // A duplicate hash would collapse in the set and leave fewer than 6 entries.
  EXPECT_EQ(frames.size(), 6u);
}

}  // namespace
}  // namespace morvale
