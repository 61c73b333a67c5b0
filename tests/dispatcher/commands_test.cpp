// Every command's success path through the dispatcher's public entry, with real files in temp
// folders, the real ffmpeg and ffprobe, and a real HTTP server for the notifications.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "harness.hpp"
#include "support/crafted_fonts.hpp"
#include "support/env.hpp"
#include "support/fixtures.hpp"
#include "support/http_server.hpp"

namespace morvale::testing {
namespace {

namespace fs = std::filesystem;

// Paths are spliced into argument JSON through a string literal, so a path with spaces or quotes
// still parses.
std::string quoted(const fs::path& p) {
  return json::string_literal(p.string());
}

class Commands : public DispatcherTest {
 protected:
  // Members are built in order, so this folder exists before the paths and the environment
  // override below it are made from it.
  TempDir dir{"morvale-dispatch"};
  // Thumbnails are written only into the user's thumbnail folder, here in the test's own folder.
  fs::path thumbs = dir / "cache" / "com.tallowick.morvale" / "thumbnails";
  // For the fixture's lifetime, the user cache resolves inside the test folder, which places the
  // thumbnail folder above at that path.
  ScopedEnv xdg{"XDG_CACHE_HOME", (dir / "cache").string()};
};

TEST_F(Commands, ProjectFilesRoundTripAndAnswerTheirTexts) {
  auto file = dir / "ad.vcproj";
  auto saved = call("save_project", R"({"path": )" + quoted(file) +
                                        R"(, "project": {"name": "Ad", "sections": []}})");
  // A successful save answers JSON null.
  EXPECT_EQ(saved.json, "null");
  // The file is pretty-printed with two-space indentation and no trailing newline, while
  // load_project answers the compact form.
  EXPECT_EQ(read_file(file), "{\n  \"name\": \"Ad\",\n  \"sections\": []\n}");
  EXPECT_EQ(call("load_project", R"({"path": )" + quoted(file) + "}").json,
            R"({"name":"Ad","sections":[]})");
  // A null project is read as an argument and refused by the body.
  EXPECT_EQ(error_of(call("save_project", R"({"path": )" + quoted(file) + R"(, "project": null})")),
            "Project must be a JSON object");
  // A read failure answers a prefix followed by the system's text with its error number.
  EXPECT_EQ(error_of(call("load_project", R"({"path": )" + quoted(dir / "none.vcproj") + "}")),
            "Failed to read project file: No such file or directory (os error 2)");
}

TEST_F(Commands, ExportCsvWritesTheManifest) {
  auto csv = dir / "manifest.csv";
  const std::string record =
      R"({"filename": "Hook-c1.mp4", "filepath": "/out/Hook-c1.mp4", "total_duration_sec": 3.5,)"
      R"( "sections": [{"section_name": "Hook", "clip_display_name": "c1", "clip_path": "/clips/c1.mp4"}]})";
  auto answer =
      call("export_csv", R"({"records": [)" + record + R"(], "outputPath": )" + quoted(csv) + "}");
  EXPECT_EQ(answer.json, "null");
  EXPECT_NE(read_file(csv).find("Hook-c1.mp4"), std::string::npos);
  // An empty record list is refused by the body, not by the argument reader.
  EXPECT_EQ(error_of(call("export_csv",
                          R"({"records": [], "outputPath": )" + quoted(dir / "b.csv") + "}")),
            "No records to export");
}

TEST_F(Commands, OpenInFinderHandsThePathToTheFileManager) {
  auto seen = dir / "seen.txt";
  // The fake opener writes its first argument to a file without a trailing newline. With its
  // folder put first on PATH, it is found before any real one.
  write_script(dir / "xdg-open", "printf '%s' \"$1\" > '" + seen.string() + "'\n");
  ScopedEnv path("PATH", dir.path().string() + ":/usr/bin:/bin");
  const fs::path folder = dir / "out folder";
  fs::create_directories(folder);
  EXPECT_EQ(call("open_in_finder", R"({"path": )" + quoted(folder) + "}").json, "null");
  // The file appears only after the command has answered, so the test polls for it for up to 200 ×
  // 20 ms = 4 s.
  for (int i = 0; i < 200 && !fs::exists(seen); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // The folder name has a space, and it must arrive as one whole argument.
  EXPECT_EQ(read_file(seen), folder.string());
}

TEST_F(Commands, MediaCommandsRunTheRealTools) {
  auto clip = make_clip(dir / "clip.mp4", {.width = 320, .height = 240, .duration_secs = 1.0});
  auto info = value_of(call("get_clip_info", R"({"path": )" + quoted(clip) + "}"));
  EXPECT_EQ(info.find("path")->as_string(), clip.string());
  EXPECT_EQ(info.find("width")->as_unsigned(), 320u);
  EXPECT_EQ(info.find("height")->as_unsigned(), 240u);
  EXPECT_EQ(info.find("codec")->as_string(), "h264");
  // The clip was made without saying anything about audio, so make_clip's defaults include an
  // audio stream.
  EXPECT_TRUE(info.find("has_audio")->as_bool());

  // An audio-only file at 48 kHz mono, so sample_rate and channels are checked against values set
  // on purpose.
  auto song =
      make_clip(dir / "song.m4a",
                {.video = false, .duration_secs = 1.0, .sample_rate = 48000, .channels = 1});
  auto audio = value_of(call("get_audio_info", R"({"path": )" + quoted(song) + "}"));
  EXPECT_EQ(audio.find("codec")->as_string(), "aac");
  EXPECT_EQ(audio.find("sample_rate")->as_unsigned(), 48000u);
  EXPECT_EQ(audio.find("channels")->as_unsigned(), 1u);

  // The output path lies inside the thumbnail folder; the answer at 512 is that same path as a
  // JSON string.
  auto thumb = thumbs / "clip_1.jpg";
  auto made = call("generate_thumbnail", R"({"videoPath": )" + quoted(clip) +
                                             R"(, "outputPath": )" + quoted(thumb) + "}");
  EXPECT_EQ(made.json, quoted(thumb));
  EXPECT_GT(fs::file_size(thumb), 0u);

  auto version = value_of(call("get_ffmpeg_version"));
  ASSERT_TRUE(version.is_string());
  // With the real ffmpeg, the version text is neither the "not found" fallback nor empty.
  EXPECT_NE(version.as_string(), "not found");
  EXPECT_NE(version.as_string(), "");
}

// Thumbnail calls that wait for the media worker together are made by one ffmpeg run, each
// answered with its own picture; a call among them with bad arguments gets its own text.
TEST_F(Commands, ThumbnailsThatWaitTogetherComeFromOneRun) {
  // A wrapper that appends one "run" line to a file beside itself and then runs the real ffmpeg,
  // so the line count equals the number of ffmpeg launches.
  auto ffmpeg =
      write_script(dir / "ffmpeg", "echo run >> \"$(dirname \"$0\")/runs\"\nexec ffmpeg \"$@\"\n");
  auto tools = std::make_shared<const AppState>(AppState{ffmpeg, "ffprobe"});
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  std::atomic<bool> first{true};
  // The first look-up (a probe's) holds the one media worker until the thumbnails wait behind it.
  Dispatcher gated(
      app,
      [&]() -> std::shared_ptr<const AppState> {
        // Only the first caller waits on the gate: exchange turns the flag off atomically, so
        // every later look-up gets the tools at once.
        if (first.exchange(false)) gate.wait();
        return tools;
      },
      2);
  AnswerLog answers;
  // The probe goes first so that its blocked state look-up holds the media worker while the
  // thumbnails queue behind it.
  gated.invoke(CommandCall{"get_clip_info", *json::parse(R"({"path": "/"})")},
               answers.responder("probe"));
  std::vector<fs::path> clips;
  for (int i = 0; i < 4; ++i) {
    // Heights alternate 360 and 480 at width 640, so each thumbnail's own height can be checked at
    // 561.
    clips.push_back(make_clip(dir / ("clip" + std::to_string(i) + ".mp4"),
                              {.width = 640, .height = 360 + 120 * (i % 2)}));
    auto args = json::parse(R"({"videoPath": )" + quoted(clips.back()) + R"(, "outputPath": )" +
                            quoted(thumbs / ("clip_" + std::to_string(i) + ".jpg")) + "}");
    gated.invoke(CommandCall{"generate_thumbnail", *args}, answers.responder(std::to_string(i)));
  }
  // A malformed call among the queued thumbnails must fail alone, with its reader's text, without
  // spoiling the batch.
  gated.invoke(CommandCall{"generate_thumbnail", *json::parse(R"({"videoPath": 7})")},
               answers.responder("bad"));
  // Opening the gate lets the probe finish and the waiting thumbnails run.
  release.set_value();
  EXPECT_EQ(error_of(answers.wait("bad")),
            "invalid args `videoPath` for command `generate_thumbnail`: invalid type: integer "
            "`7`, expected a string");
  for (int i = 0; i < 4; ++i) {
    const auto thumb = thumbs / ("clip_" + std::to_string(i) + ".jpg");
    EXPECT_EQ(answers.wait(std::to_string(i)).json, quoted(thumb));
    auto report = json::parse(ffprobe_report(thumb));
    ASSERT_TRUE(report) << report.error();
    const auto& picture = report->find("streams")->as_array().at(0);
    // Each thumbnail is half its clip's height: 360 gives 180 for even i, and 480 gives 240 for
    // odd i. A mix-up between batched pictures would show here.
    EXPECT_EQ(picture.find("height")->as_unsigned(), i % 2 ? 240u : 180u) << thumb;
  }
  // Exactly one line: the four thumbnails came from a single ffmpeg run. The probe uses ffprobe,
  // not the wrapper.
  EXPECT_EQ(read_file(dir / "runs"), "run\n");
}

TEST_F(Commands, MissingToolsAnswerNotFoundAndTheProbeText) {
  // Both tool paths point at files that do not exist, so every spawn fails.
  state = std::make_shared<AppState>(AppState{dir / "no-ffmpeg", dir / "no-ffprobe"});
  // A missing ffmpeg makes the version command answer the value "not found" rather than an error,
  // unlike the probe and thumbnail commands below.
  EXPECT_EQ(call("get_ffmpeg_version").json, R"("not found")");
  EXPECT_EQ(error_of(call("get_clip_info", R"({"path": "/tmp/x.mp4"})")),
            "Failed to run ffprobe: No such file or directory (os error 2)");
  EXPECT_EQ(error_of(call("get_audio_info", R"({"path": "/tmp/x.m4a"})")),
            "Failed to run ffprobe: No such file or directory (os error 2)");
  EXPECT_EQ(error_of(call("generate_thumbnail", R"({"videoPath": "/tmp/x.mp4", "outputPath": )" +
                                                    quoted(thumbs / "t.jpg") + "}")),
            "Failed to spawn ffmpeg for thumbnail: No such file or directory (os error 2)");
}

// The flag is shared through the state the harness holds, so the test reads it directly.
TEST_F(Commands, CancelGenerationSetsTheSharedFlag) {
  EXPECT_FALSE(state->cancel_flag->load());
  EXPECT_EQ(call("cancel_generation").json, "null");
  EXPECT_TRUE(state->cancel_flag->load());
  // Extra arguments are ignored, and a second call leaves the flag set rather than flipping it
  // back.
  EXPECT_EQ(call("cancel_generation", R"({"anything": 1})").json, "null");
  EXPECT_TRUE(state->cancel_flag->load());
}

TEST_F(Commands, OnboardingStateIsSavedInTheAppDataFolder) {
  EXPECT_EQ(
      call(
          "save_onboarding_state",
          R"({"state": {"demo_loaded": true, "demo_generated": false, "own_project_started": true}})")
          .json,
      "null");
  // The state goes to onboarding.json in the app's data folder.
  EXPECT_TRUE(fs::exists(app.data_dir() / "onboarding.json"));
  // Only three flags were saved; the read answer adds add_section_tooltip_shown as false.
  EXPECT_EQ(
      call("read_onboarding_state").json,
      R"({"demo_loaded":true,"demo_generated":false,"own_project_started":true,"add_section_tooltip_shown":false})");
}

TEST_F(Commands, DemoSupportAnswersPaths) {
  fs::create_directories(app.resources() / "demo");
  write_file(app.resources() / "demo" / "hook_1.mp4", "clip");
  EXPECT_EQ(call("get_demo_clip_path", R"({"filename": "hook_1.mp4"})").json,
            quoted(app.resources() / "demo" / "hook_1.mp4"));
  // A name that climbs out of the demo folder is refused with the not-found text, and the path is
  // shown joined as written, "../" kept.
  EXPECT_EQ(error_of(call("get_demo_clip_path", R"({"filename": "../secret.mp4"})")),
            "Demo clip not found: " + (app.resources() / "demo").string() + "/../secret.mp4");
  // A fresh cache folder, so the two folders below are seen being created rather than already
  // existing.
  testing::TempDir cache;
  ScopedEnv xdg("XDG_CACHE_HOME", cache.path().string());
  auto temp = value_of(call("get_temp_output_dir"));
  ASSERT_TRUE(temp.is_string());
  EXPECT_EQ(temp.as_string(), (cache / "com.tallowick.morvale" / "demo_output").string());
  EXPECT_TRUE(fs::is_directory(temp.as_string()));
  auto thumbnails = value_of(call("get_thumbnail_dir"));
  ASSERT_TRUE(thumbnails.is_string());
  EXPECT_EQ(thumbnails.as_string(), (cache / "com.tallowick.morvale" / "thumbnails").string());
  EXPECT_TRUE(fs::is_directory(thumbnails.as_string()));
}

// The notification list comes from the local server through the URL in the environment variable.
// Fetch ignores the id member it is given.
TEST_F(Commands, NotificationsAreFetchedAndDismissedOnWorkers) {
  TestHttpServer server;
  ScopedEnv url("MORVALE_NOTIFICATIONS_URL", server.url("list"));
  auto listed = value_of(call("fetch_notifications", R"({"id": "ignored"})"));
  ASSERT_TRUE(listed.is_array());
  ASSERT_FALSE(listed.as_array().empty());
  EXPECT_EQ(listed.as_array()[0].find("id")->as_string(), "n1");

  EXPECT_EQ(call("dismiss_notification", R"({"id": "n1"})").json, "null");
  // Dismissing records the id in notifications.json in the data folder; the next fetch at 628
  // leaves n1 out of the list.
  EXPECT_NE(read_file(app.data_dir() / "notifications.json").find("\"n1\""), std::string::npos);
  auto after = value_of(call("fetch_notifications"));
  for (const auto& n : after.as_array()) EXPECT_NE(n.find("id")->as_string(), "n1");
}

TEST_F(Commands, AMissingIdIsAnsweredFromTheTaskWithoutTouchingTheStore) {
  EXPECT_EQ(error_of(call("dismiss_notification")),
            "invalid args `id` for command `dismiss_notification`: command dismiss_notification "
            "missing required key id");
  // The argument error is answered before the store is touched, so no notifications file is
  // created.
  EXPECT_FALSE(fs::exists(app.data_dir() / "notifications.json"));
}

TEST_F(Commands, InstalledFontsAreListed) {
  // A family installed for this user alone, crafted, so the answer does not rest on the
  // machine's own fonts.
  const fs::path fonts_dir = dir / "data-home" / "fonts";
  // The user's font folder is taken from XDG_DATA_HOME, here inside the test folder.
  ScopedEnv data_home("XDG_DATA_HOME", (dir / "data-home").string());
  FaceSpec face;
  face.name = "Morvale Crafted Sans";
  // One crafted file holding one face with a unique family name, so the match below cannot come
  // from the machine's own fonts.
  craft_fonts(fonts_dir, {{"crafted.ttf", {face}, std::nullopt}});
  auto fonts = value_of(call("list_system_fonts"));
  ASSERT_TRUE(fonts.is_array());
  const json::Value* crafted = nullptr;
  for (const auto& family : fonts.as_array()) {
    // Every family entry must carry a string family and an array of files, not just the crafted
    // one.
    ASSERT_TRUE(family.find("family") && family.find("family")->is_string());
    ASSERT_TRUE(family.find("files") && family.find("files")->is_array());
    if (family.find("family")->as_string() == "Morvale Crafted Sans") crafted = &family;
  }
  ASSERT_NE(crafted, nullptr);
  const auto& files = crafted->find("files")->as_array();
  // The crafted family lists exactly its one file, by full path under the font folder.
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].as_string(), (fonts_dir / "crafted.ttf").string());
}

}  // namespace
}  // namespace morvale::testing
