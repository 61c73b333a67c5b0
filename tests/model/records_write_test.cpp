// Record writers, byte for byte.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "model/records.hpp"

namespace morvale {
namespace {

// Checks that the writers in records produce exact JSON text. By default the output is compact,
// with members in a fixed order that is not sorted by key. Empty optionals are written as null,
// doubles in their shortest form, and only the characters JSON requires are escaped. State files
// can be written pretty with two-space indents and must read back equal. The constant below feeds
// a NaN duration to the writer.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Empty optionals, including a missing variant name and a missing duration, are written as null
// rather than left out.
TEST(WriteRecords, CombinationRecordWritesNoneAsNull) {
  CombinationRecord probed_failed{"001_Hook.mp4",
                                  "/out/001_Hook.mp4",
                                  {{"Hook", "a.mp4", "/c/a.mp4", "Big", std::nullopt}},
                                  std::nullopt,
                                  "2026-03-01T10:00:00.5Z"};
  EXPECT_EQ(
      combination_record_to_json(probed_failed),
      R"({"filename":"001_Hook.mp4","filepath":"/out/001_Hook.mp4","sections":[{"section_name":"Hook",)"
      R"("clip_display_name":"a.mp4","clip_path":"/c/a.mp4","variant_name":"Big","section_variant_name":null}],)"
      R"("total_duration_sec":null,"generated_at":"2026-03-01T10:00:00.5Z"})");
  CombinationRecord planned{"x.mp4", "/o/x.mp4", {}, std::nullopt, std::nullopt};
  EXPECT_EQ(
      combination_record_to_json(planned),
      R"({"filename":"x.mp4","filepath":"/o/x.mp4","sections":[],"total_duration_sec":null,"generated_at":null})");
}

// The largest 32-bit unsigned value is written in full as the current count, and an empty file
// name is written as "".
TEST(WriteRecords, FirstProgressEventOfARun) {
  EXPECT_EQ(generation_progress_to_json({0, 6, ""}),
            R"({"current":0,"total":6,"current_file":""})");
  EXPECT_EQ(generation_progress_to_json({4294967295u, 7, "a.mp4"}),
            R"({"current":4294967295,"total":7,"current_file":"a.mp4"})");
}

// Whole numbers keep ".0", NaN becomes null, very large or small magnitudes switch to exponent
// form, and the sign of negative zero is kept.
TEST(WriteRecords, DurationsUseTheShortestDoubleForm) {
  struct Case {
    double duration;
    std::string written;
  };
  for (const Case& c : std::vector<Case>{{12.5, "12.5"},
                                         {30, "30.0"},
                                         {nan, "null"},
                                         {1e16, "1e+16"},
                                         {0.000001, "1e-6"},
                                         {-0.0, "-0.0"}}) {
    // Only the duration changes between cases, so the rest of the expected text is fixed around
    // c.written.
    CombinationRecord r{"f", "p", {}, c.duration, std::nullopt};
    EXPECT_EQ(combination_record_to_json(r),
              R"({"filename":"f","filepath":"p","sections":[],"total_duration_sec":)" + c.written +
                  R"(,"generated_at":null})");
  }
}

TEST(WriteRecords, TextIsEscapedOnlyWhereJsonNeedsIt) {
  // The members come out as path, duration_secs, width, height, fps, codec and has_audio; the
  // whole-number duration 2.0 is written with its ".0".
  ClipInfo info{"/v/\"a\"\\b\nc\x01 \xc3\xa9/d.mp4", 2.0, 1920, 1080, 29.97, "h264", true};
  EXPECT_EQ(
      clip_info_to_json(info),
      R"({"path":"/v/\"a\"\\b\nc\u0001 )"
      "\xc3\xa9"
      R"(/d.mp4","duration_secs":2.0,"width":1920,"height":1080,"fps":29.97,"codec":"h264","has_audio":true})");
}

// Nested records and lists are written inline, with a null variant name next to a set section
// variant name.
TEST(WriteRecords, GenerateResultWritesEveryField) {
  GenerateResult result;
  result.total_generated = 1;
  result.output_dir = "/out";
  result.cancelled = true;
  result.records.push_back(
      {"a.mp4", "/out/a.mp4", {{"S", "c", "/c", std::nullopt, "V"}}, 3.5, "t"});
  result.failed_count = 2;
  result.errors = {"Failed: x", "Generation cancelled"};
  EXPECT_EQ(
      generate_result_to_json(result),
      R"({"total_generated":1,"output_dir":"/out","cancelled":true,"records":[{"filename":"a.mp4",)"
      R"("filepath":"/out/a.mp4","sections":[{"section_name":"S","clip_display_name":"c","clip_path":"/c",)"
      R"("variant_name":null,"section_variant_name":"V"}],"total_duration_sec":3.5,"generated_at":"t"}],)"
      R"("failed_count":2,"errors":["Failed: x","Generation cancelled"]})");
  // A default-constructed result still writes every member: zeros, an empty string, false and
  // empty arrays.
  EXPECT_EQ(
      generate_result_to_json({}),
      R"({"total_generated":0,"output_dir":"","cancelled":false,"records":[],"failed_count":0,"errors":[]})");
}

// List writing joins the records with commas and no spaces, and an empty list is "[]".
TEST(WriteRecords, ProbeAndFontRecords) {
  EXPECT_EQ(
      audio_info_to_json({"/m.mp3", 184.32, "mp3", 44100, 2}),
      R"({"path":"/m.mp3","duration_secs":184.32,"codec":"mp3","sample_rate":44100,"channels":2})");
  SystemFontFamily font{"Noto Sans", "Noto Sans", {"/f/a.ttf", "/f/b.ttf"}, {400, 700}, 1.362};
  const std::string font_json =
      R"({"family":"Noto Sans","ass_family":"Noto Sans","files":["/f/a.ttf","/f/b.ttf"],"weights":[400,700],"scale":1.362})";
  EXPECT_EQ(system_font_family_to_json(font), font_json);
  EXPECT_EQ(list_to_json(std::vector{font, font}), "[" + font_json + "," + font_json + "]");
  EXPECT_EQ(list_to_json(std::vector<SystemFontFamily>{}), "[]");
}

// An empty body stays "" while empty optionals become null, so the two are told apart.
TEST(WriteRecords, NotificationWritesDefaultsAndNulls) {
  AppNotification n{
      "n1", "Hello", "", "info", "banner", std::nullopt, "https://x.test/a?b=1", std::nullopt};
  EXPECT_EQ(
      app_notification_to_json(n),
      R"({"id":"n1","title":"Hello","body":"","kind":"info","display":"banner","cta_label":null,)"
      R"("cta_url":"https://x.test/a?b=1","date":null})");
}

// Pretty output indents by two spaces, puts each array element on its own line, keeps an empty
// array as "[]" on one line and ends without a newline.
TEST(WriteRecords, StateFilesArePretty) {
  EXPECT_EQ(notifications_state_to_json({{"a", "b"}}),
            "{\n  \"dismissed\": [\n    \"a\",\n    \"b\"\n  ]\n}");
  EXPECT_EQ(notifications_state_to_json({}), "{\n  \"dismissed\": []\n}");
  OnboardingState flags{true, false, true, false};
  EXPECT_EQ(onboarding_state_to_json(flags, json::Style::pretty),
            "{\n  \"demo_loaded\": true,\n  \"demo_generated\": false,\n  \"own_project_started\": "
            "true,\n"
            "  \"add_section_tooltip_shown\": false\n}");
  // Without a style argument the same flags are written compact.
  EXPECT_EQ(
      onboarding_state_to_json(flags),
      R"({"demo_loaded":true,"demo_generated":false,"own_project_started":true,"add_section_tooltip_shown":false})");
}

// Text written by each state writer must parse back equal through the matching text reader,
// including escaped quotes and raw UTF-8 entries.
TEST(WriteRecords, StateFilesReadBackWhatWasWritten) {
  NotificationsState store{{"n1", "n\"2\"", "\xc3\xa9"}};
  auto store_back = notifications_state_from_json(notifications_state_to_json(store));
  ASSERT_TRUE(store_back.ok()) << store_back.error();
  EXPECT_EQ(*store_back, store);
  OnboardingState flags{false, true, false, true};
  auto flags_back =
      onboarding_state_from_json_text(onboarding_state_to_json(flags, json::Style::pretty));
  ASSERT_TRUE(flags_back.ok()) << flags_back.error();
  EXPECT_EQ(*flags_back, flags);
}

// Names are the lowercase snake-case spellings the readers accept.
TEST(WriteRecords, EnumerationNames) {
  EXPECT_EQ(to_name(OverlayFont::system), "system");
  EXPECT_EQ(to_name(OverlayAlign::right), "right");
  EXPECT_EQ(to_name(ScaleMode::cover), "cover");
  EXPECT_EQ(to_name(MusicBehavior::play_once), "play_once");
  // Every MusicBehavior name read back as a JSON string value gives the same enumerator.
  for (auto b : {MusicBehavior::loop, MusicBehavior::play_once, MusicBehavior::trim}) {
    auto back = music_behavior_from_json(json::Value(std::string(to_name(b))));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, b);
  }
}

}  // namespace
}  // namespace morvale
