// Argument reading: the missing-key, wrong-type, record and bytes-payload texts, the order in
// which parameters are read, unknown names and a state that was never registered.

#include <gtest/gtest.h>

#include "harness.hpp"

namespace morvale::testing {
namespace {

// One row of the parameterized table: the command to call, its argument JSON as raw text, and the
// exact error text the dispatcher must answer. Plain C strings let each row be written as a brace
// literal inside the instantiation lists.
struct ArgumentCase {
  const char* command;
  const char* args;
  const char* error;
};

// Each row runs as its own test on a fresh DispatcherTest fixture, so one case's failure or side
// effect cannot leak into the next.
class ArgumentErrors : public DispatcherTest, public ::testing::WithParamInterface<ArgumentCase> {};

// The whole text is compared byte for byte, so any change in the wording of the readers' errors
// shows up here. Parameterized tests are named only by index, so the command and arguments are
// streamed to identify the failing row.
TEST_P(ArgumentErrors, AnswerTheReadersText) {
  const ArgumentCase& c = GetParam();
  EXPECT_EQ(error_of(call(c.command, c.args)), c.error) << c.command << " " << c.args;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Texts, ArgumentErrors, ::testing::Values(
    ArgumentCase{"load_project", R"({"path": 5})",
                 "invalid args `path` for command `load_project`: invalid type: integer `5`, expected a string"},
    ArgumentCase{"load_project", R"({"path": null})",
                 "invalid args `path` for command `load_project`: invalid type: null, expected a string"},
    ArgumentCase{"get_clip_info", R"({"path": true})",
                 "invalid args `path` for command `get_clip_info`: invalid type: boolean `true`, expected a string"},
    ArgumentCase{"open_in_finder", R"({"path": ["/tmp"]})",
                 "invalid args `path` for command `open_in_finder`: invalid type: sequence, expected a string"},
    ArgumentCase{"get_demo_clip_path", R"({"filename": {"a": 1}})",
                 "invalid args `filename` for command `get_demo_clip_path`: invalid type: map, expected a string"},
    ArgumentCase{"generate_thumbnail", R"({"videoPath": "/a.mp4", "outputPath": -1.5})",
                 "invalid args `outputPath` for command `generate_thumbnail`: invalid type: floating point `-1.5`, expected a string"},
    ArgumentCase{"dismiss_notification", R"({"id": -3})",
                 "invalid args `id` for command `dismiss_notification`: invalid type: integer `-3`, expected a string"},
    ArgumentCase{"export_csv", R"({"records": [{"filename": "a.mp4"}], "outputPath": "/tmp/x.csv"})",
                 "invalid args `records` for command `export_csv`: missing field `filepath`"},
    ArgumentCase{"save_onboarding_state", R"({"state": {"demo_loaded": "yes"}})",
                 "invalid args `state` for command `save_onboarding_state`: invalid type: string \"yes\", expected a boolean"},
    ArgumentCase{"generate_combinations", R"({"config": {"sections": []}})",
                 "invalid args `config` for command `generate_combinations`: missing field `output_dir`"},
    ArgumentCase{"find_existing_outputs", R"({"config": {"sections": []}})",
                 "invalid args `config` for command `find_existing_outputs`: missing field `output_dir`"}));

// Each text names the key that was not found, both in the outer wrapper and in the inner message.
// Key look-up is exact: "Path" does not stand in for `path`, nor "ID" for `id`. For commands with
// two keys, each key is left out in turn, so a missing `project` is named even when `path` is
// present, and the reverse.
INSTANTIATE_TEST_SUITE_P(MissingKeys, ArgumentErrors, ::testing::Values(
    ArgumentCase{"load_project", "{}", "invalid args `path` for command `load_project`: command load_project missing required key path"},
    ArgumentCase{"save_project", R"({"path": "/tmp/p.vcproj"})", "invalid args `project` for command `save_project`: command save_project missing required key project"},
    ArgumentCase{"save_project", R"({"project": {}})", "invalid args `path` for command `save_project`: command save_project missing required key path"},
    ArgumentCase{"export_csv", "{}", "invalid args `records` for command `export_csv`: command export_csv missing required key records"},
    ArgumentCase{"export_csv", R"({"records": []})", "invalid args `outputPath` for command `export_csv`: command export_csv missing required key outputPath"},
    ArgumentCase{"open_in_finder", "{}", "invalid args `path` for command `open_in_finder`: command open_in_finder missing required key path"},
    ArgumentCase{"get_clip_info", R"({"Path": "/a.mp4"})", "invalid args `path` for command `get_clip_info`: command get_clip_info missing required key path"},
    ArgumentCase{"get_audio_info", "{}", "invalid args `path` for command `get_audio_info`: command get_audio_info missing required key path"},
    ArgumentCase{"generate_thumbnail", R"({"outputPath": "/t.jpg"})", "invalid args `videoPath` for command `generate_thumbnail`: command generate_thumbnail missing required key videoPath"},
    ArgumentCase{"generate_thumbnail", R"({"videoPath": "/a.mp4"})", "invalid args `outputPath` for command `generate_thumbnail`: command generate_thumbnail missing required key outputPath"},
    ArgumentCase{"generate_combinations", "{}", "invalid args `config` for command `generate_combinations`: command generate_combinations missing required key config"},
    ArgumentCase{"find_existing_outputs", "{}", "invalid args `config` for command `find_existing_outputs`: command find_existing_outputs missing required key config"},
    ArgumentCase{"get_demo_clip_path", "{}", "invalid args `filename` for command `get_demo_clip_path`: command get_demo_clip_path missing required key filename"},
    ArgumentCase{"save_onboarding_state", "{}", "invalid args `state` for command `save_onboarding_state`: command save_onboarding_state missing required key state"},
    ArgumentCase{"dismiss_notification", R"({"ID": "n1"})", "invalid args `id` for command `dismiss_notification`: command dismiss_notification missing required key id"}));
// clang-format on

TEST_F(DispatcherTest, ABytesPayloadNamesTheFirstKeyRead) {
  // A call sent as a bytes payload fails on the first key the command reads: `path` for
  // load_project, `id` for dismiss_notification.
  EXPECT_EQ(error_of(call_bytes("load_project")),
            "invalid args `path` for command `load_project`: command load_project expected a value "
            "for key path but "
            "the IPC call used a bytes payload");
  EXPECT_EQ(error_of(call_bytes("dismiss_notification")),
            "invalid args `id` for command `dismiss_notification`: command dismiss_notification "
            "expected a value for "
            "key id but the IPC call used a bytes payload");
  // Commands that read no argument do not care how the call was sent.
  EXPECT_TRUE(call_bytes("get_temp_output_dir").ok);
}

// Each name is a near miss of a real command (case, padding, camel case), or empty, or in the
// plugin form; none of them may match.
TEST_F(DispatcherTest, NamesMatchExactlyAndCaseSensitively) {
  for (const char* name : {"Export_csv", "export_csv ", " export_csv", "EXPORT_CSV", "exportCsv",
                           "", "plugin:fs|exists"}) {
    // dispatch reports whether any command took the name. The responder fails the test if it runs,
    // so an unmatched name must come back false without an answer.
    bool handled =
        dispatcher.dispatch(CommandCall{name}, [](Answer) { ADD_FAILURE() << "a body ran"; });
    EXPECT_FALSE(handled) << "'" << name << "'";
    // Sent through the harness's call, the same unmatched name gets the "Command … not found"
    // text, which includes the name exactly as sent.
    EXPECT_EQ(error_of(call(name)), std::string("Command ") + name + " not found");
  }
  // Nothing was written by a body that should not have run.
  EXPECT_TRUE(std::filesystem::is_empty(app.data_dir()));
}

// With managed off, the harness reports the state as never registered. These calls pass no
// arguments, yet the answer is the state error rather than a missing key (generate_combinations
// would otherwise name `config`), so the state is read first.
TEST_F(DispatcherTest, StateThatIsNotManagedIsReadBeforeTheArguments) {
  managed = false;
  for (const char* name : {"get_clip_info", "get_audio_info", "generate_thumbnail",
                           "get_ffmpeg_version", "cancel_generation", "generate_combinations"}) {
    EXPECT_EQ(error_of(call(name)),
              std::string("state not managed for field `state` on command `") + name +
                  "`. You must call `.manage()` before using this command");
  }
  // The flag is still false, so the cancel_generation body never ran even though it was called.
  EXPECT_FALSE(state->cancel_flag->load());
}

// read_onboarding_state reads no argument, so unrelated members are ignored, even ones whose
// values would be the wrong type for other commands. The answer is the state with all four flags
// false.
TEST_F(DispatcherTest, MembersACommandDoesNotReadAreIgnored) {
  auto answer = call("read_onboarding_state", R"({"id": "x", "state": 5, "path": null})");
  EXPECT_EQ(
      answer.json,
      R"({"demo_loaded":false,"demo_generated":false,"own_project_started":false,"add_section_tooltip_shown":false})");
}

}  // namespace
}  // namespace morvale::testing
