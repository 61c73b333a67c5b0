// Reading records straight from text (files and server replies): document order, repeated keys
// detected, the first failure decides, and every error ends with its position.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/records.hpp"

namespace morvale {
namespace {

template <class T>
std::string outcome(const Result<T>& r) {
  // Turns a result into "ok" or its error text, so success and every failure compare as one
  // string.
  return r.ok() ? "ok" : r.error();
}

using TextReader = std::function<std::string(const std::string&)>;

// F is a reader function passed as a template argument, and the lambda captures nothing, so
// readers for different record types share one TextReader type in one table.
template <auto F>
TextReader reader() {
  return [](const std::string& text) { return outcome(F(text)); };
}

// what labels the row, read is the reader under test, text is its input, and expected is "ok" or
// the full error text with its position.
struct TextCase {
  std::string what;
  TextReader read;
  std::string text;
  std::string expected;
};

// Prints only the label, since the row's reader has no printable form.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.what;
}

class ReadFromText : public ::testing::TestWithParam<TextCase> {};

// Skipped keys are checked as fully as parsed content. A comma before a closing bracket is
// reported as a missing value or key, not as a trailing comma. Depth counts from the enclosing
// record, so after the eight-byte {"meta": the 128th bracket reaches level 129 at column 136.
TEST_P(ReadFromText, GivesTheRecordOrItsOneTextWithPosition) {
  const auto& c = GetParam();
  EXPECT_EQ(c.read(c.text), c.expected) << c.text;
}

// A missing field points at the object's closing byte. A type error points at the last byte of a
// scalar, but at the byte before an opening bracket or brace. A repeated key fails once read,
// before its value, so the first fault in the text is the one reported. A record also reads from
// an array of its fields in order, which needs at least id and title. Only \n starts a new line.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReadFromText,
    ::testing::Values(
        TextCase{"item without title", reader<app_notification_from_json>(), R"({"id":"n1"})",
                 "missing field `title` at line 1 column 11"},
        TextCase{"item kind null", reader<app_notification_from_json>(),
                 R"({"id":"n1","title":"T","kind":null})",
                 "invalid type: null, expected a string at line 1 column 34"},
        TextCase{"item kind any text", reader<app_notification_from_json>(),
                 R"({"id":"n1","title":"T","kind":"promo"})", "ok"},
        TextCase{"type error before missing field", reader<app_notification_from_json>(),
                 R"({"title":7})",
                 "invalid type: integer `7`, expected a string at line 1 column 10"},
        TextCase{"repeated key", reader<app_notification_from_json>(), R"({"id":"a","id" :"b"})",
                 "duplicate field `id` at line 1 column 15"},
        TextCase{"repeat decides before a later fault", reader<app_notification_from_json>(),
                 R"({"id":"a","title":"t","id":"b","title":5})",
                 "duplicate field `id` at line 1 column 26"},
        TextCase{"earlier fault decides before a repeat", reader<app_notification_from_json>(),
                 R"({"id":1,"id":"b"})",
                 "invalid type: integer `1`, expected a string at line 1 column 7"},
        TextCase{"type error on a list reports before it", reader<app_notification_from_json>(),
                 R"({"id":["x"]})", "invalid type: sequence, expected a string at line 1 column 6"},
        TextCase{"type error on an object reports before it", reader<app_notification_from_json>(),
                 R"({"id": {}})", "invalid type: map, expected a string at line 1 column 7"},
        TextCase{
            "short array", reader<app_notification_from_json>(), R"(["a"])",
            "invalid length 1, expected struct AppNotification with 8 elements at line 1 column 5"},
        TextCase{"array of two", reader<app_notification_from_json>(), R"(["a","b"])", "ok"},
        TextCase{"position on later line", reader<app_notification_from_json>(),
                 "{\n  \"id\": \"a\",\n  \"title\": 5\n}",
                 "invalid type: integer `5`, expected a string at line 3 column 12"},
        TextCase{"crlf counts the cr as a column", reader<app_notification_from_json>(),
                 "{\r\n\"id\":\"a\"\r\n}", "missing field `title` at line 3 column 1"},
        TextCase{"trailing characters", reader<app_notification_from_json>(),
                 R"({"id":"a","title":"t"} x)", "trailing characters at line 1 column 24"},
        TextCase{"white space around", reader<app_notification_from_json>(),
                 " \t\r\n{\"id\":\"a\",\"title\":\"t\"}\n ", "ok"},
        TextCase{"truncated object", reader<app_notification_from_json>(), R"({"id":"a")",
                 "EOF while parsing an object at line 1 column 9"},
        TextCase{"truncated string", reader<app_notification_from_json>(), R"({"id":"a)",
                 "EOF while parsing a string at line 1 column 8"},
        TextCase{"empty document", reader<app_notification_from_json>(), "",
                 "EOF while parsing a value at line 1 column 0"},
        TextCase{"null document", reader<app_notification_from_json>(), "null",
                 "invalid type: null, expected struct AppNotification at line 1 column 4"},
        TextCase{"bad literal", reader<app_notification_from_json>(), "nul",
                 "EOF while parsing a value at line 1 column 3"},
        TextCase{"trailing comma in record", reader<app_notification_from_json>(), R"({"id":"a",})",
                 "trailing comma at line 1 column 11"},
        TextCase{"missing colon", reader<app_notification_from_json>(), R"({"id" "a"})",
                 "expected `:` at line 1 column 7"},
        TextCase{"missing comma", reader<app_notification_from_json>(), R"({"id":"a" "title":"t"})",
                 "expected `,` or `}` at line 1 column 11"},
        TextCase{"key not a string", reader<app_notification_from_json>(), R"({id:"a"})",
                 "key must be a string at line 1 column 2"},
        // unknown keys are skipped but must be well-formed
        TextCase{
            "unknown keys skipped", reader<notifications_reply_from_json>(),
            R"({"version":2,"meta":{"a":[1,-2.5e3,{"b":null}],"c":"\u00e9\n"},"notifications":[]})",
            "ok"},
        TextCase{"skipped list trailing comma", reader<notifications_reply_from_json>(),
                 R"({"meta":[1,]})", "expected value at line 1 column 12"},
        TextCase{"skipped object trailing comma", reader<notifications_reply_from_json>(),
                 R"({"meta":{"a":1,}})", "key must be a string at line 1 column 16"},
        TextCase{"skipped bad number", reader<notifications_reply_from_json>(), R"({"meta":01})",
                 "invalid number at line 1 column 10"},
        TextCase{"skipped bad escape", reader<notifications_reply_from_json>(), R"({"meta":"\q"})",
                 "invalid escape at line 1 column 11"},
        TextCase{"skipped bad hex escape", reader<notifications_reply_from_json>(),
                 R"({"meta":"\uZZZZ"})", "invalid escape at line 1 column 12"},
        TextCase{"skipped truncated", reader<notifications_reply_from_json>(), R"({"meta":[{"a":)",
                 "EOF while parsing a value at line 1 column 14"},
        TextCase{"skipped missing colon", reader<notifications_reply_from_json>(),
                 R"({"meta":{"a" 1}})", "expected `:` at line 1 column 14"},
        TextCase{"skipped missing comma", reader<notifications_reply_from_json>(),
                 R"({"meta":[1 2]})", "expected `,` or `]` at line 1 column 12"},
        TextCase{"skipped too deep", reader<notifications_reply_from_json>(),
                 R"({"meta":)" + std::string(200, '['),
                 "recursion limit exceeded at line 1 column 136"},
        // the reply
        TextCase{"empty reply", reader<notifications_reply_from_json>(), "{}", "ok"},
        TextCase{"reply repeated list", reader<notifications_reply_from_json>(),
                 R"({"notifications":[],"notifications":[]})",
                 "duplicate field `notifications` at line 1 column 35"},
        TextCase{"reply item missing title", reader<notifications_reply_from_json>(),
                 R"({"notifications":[{"id":"1","title":"a"},{"id":"2"}]})",
                 "missing field `title` at line 1 column 51"},
        TextCase{"reply list null", reader<notifications_reply_from_json>(),
                 R"({"notifications":null})",
                 "invalid type: null, expected a sequence at line 1 column 21"},
        TextCase{"reply item string", reader<notifications_reply_from_json>(),
                 R"({"notifications":["x"]})",
                 "invalid type: string \"x\", expected struct AppNotification at line 1 column 21"},
        TextCase{"reply list trailing comma", reader<notifications_reply_from_json>(),
                 R"({"notifications":[{"id":"1","title":"a"},]})",
                 "trailing comma at line 1 column 42"},
        TextCase{"reply array form", reader<notifications_reply_from_json>(), R"([[["1","a"]]])",
                 "ok"},
        TextCase{"reply array too long", reader<notifications_reply_from_json>(), "[[],[]]",
                 "invalid length 2, expected fewer elements in array at line 1 column 7"},
        // dismissal store and onboarding flags
        TextCase{"empty store", reader<notifications_state_from_json>(), "{}", "ok"},
        TextCase{"store id not text", reader<notifications_state_from_json>(),
                 R"({"dismissed":["a",2]})",
                 "invalid type: integer `2`, expected a string at line 1 column 19"},
        TextCase{"store empty array", reader<notifications_state_from_json>(), "[]", "ok"},
        TextCase{"onboarding flag number", reader<onboarding_state_from_json_text>(),
                 R"({"demo_loaded":1})",
                 "invalid type: integer `1`, expected a boolean at line 1 column 16"},
        TextCase{"onboarding flag null", reader<onboarding_state_from_json_text>(),
                 R"({"demo_loaded":null})",
                 "invalid type: null, expected a boolean at line 1 column 19"},
        TextCase{"onboarding too long", reader<onboarding_state_from_json_text>(),
                 "[true,false,false,false,true]",
                 "invalid length 5, expected fewer elements in array at line 1 column 29"},
        TextCase{"onboarding bad ident", reader<onboarding_state_from_json_text>(), "[tru]",
                 "expected ident at line 1 column 5"}));

// Only id and title are given, in reversed order, beside an unknown object. The item takes "" for
// body, "info" for kind and "banner" for display, and leaves the three optional fields empty.
TEST(ReadFromText, ReplyItemWithOnlyIdAndTitleTakesTheDefaults) {
  auto r = notifications_reply_from_json(
      R"({"other":{"x":[true]},"notifications":[{"title":"T","id":"n1"}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_EQ(r->notifications.size(), 1u);
  EXPECT_EQ(r->notifications[0], (AppNotification{"n1", "T", "", "info", "banner", std::nullopt,
                                                  std::nullopt, std::nullopt}));
}

TEST(ReadFromText, ReplyItemKeepsEveryGivenField) {
  // Every known field is kept as given, and the unknown "extra" key is ignored.
  auto r = app_notification_from_json(
      R"({"id":"n2","title":"New","body":"B","kind":"update","display":"modal","cta_label":"Get",)"
      R"("cta_url":"https://example.com/x","date":"2026-05-01","extra":[]})");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (AppNotification{"n2", "New", "B", "update", "modal", "Get",
                                 "https://example.com/x", "2026-05-01"}));
}

TEST(ReadFromText, StateFilesReadTheirDefaults) {
  // A pretty-printed store with line feeds reads normally, and "{}" leaves the dismissed list
  // empty.
  auto store =
      notifications_state_from_json("{\n  \"dismissed\": [\n    \"a\",\n    \"b\"\n  ]\n}");
  ASSERT_TRUE(store.ok()) << store.error();
  EXPECT_EQ(store->dismissed, (std::vector<std::string>{"a", "b"}));
  auto empty = notifications_state_from_json("{}");
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty->dismissed.empty());

  // The onboarding state holds four booleans. "[true]" sets only the first one through the array
  // form, while an object sets flags by name and skips unknown keys such as "theme".
  auto flags = onboarding_state_from_json_text("{}");
  ASSERT_TRUE(flags.ok());
  EXPECT_EQ(*flags, OnboardingState{});
  auto first = onboarding_state_from_json_text("[true]");
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, (OnboardingState{true, false, false, false}));
  auto unknown = onboarding_state_from_json_text(R"({"theme":"dark","demo_generated":true})");
  ASSERT_TRUE(unknown.ok());
  EXPECT_EQ(*unknown, (OnboardingState{false, true, false, false}));
}

// The same record, read from a value and from text, gives the same record and the same text,
// the text form adding where it stopped.
TEST(ReadFromText, AgreesWithTheValueReader) {
  // Each row's text goes both to the value reader, after parse, and to the text reader. position
  // is the suffix that only the text reader adds.
  struct Case {
    std::string text;
    std::string value_error;  // empty: reads
    std::string position;
  };
  const std::vector<Case> cases = {
      {R"({"demo_loaded":true,"own_project_started":true})", "", ""},
      {"[false,true,false,true]", "", ""},
      {R"({"demo_loaded":1})", "invalid type: integer `1`, expected a boolean",
       " at line 1 column 16"},
      {R"({"demo_loaded":"yes"})", "invalid type: string \"yes\", expected a boolean",
       " at line 1 column 20"},
      {"[null]", "invalid type: null, expected a boolean", " at line 1 column 5"},
      {"[1.5e300]", "invalid type: floating point `1.5e+300`, expected a boolean",
       " at line 1 column 8"},
      {"7", "invalid type: integer `7`, expected struct OnboardingState", " at line 1 column 1"},
      {"[true,true,true,true,true,true]", "invalid length 6, expected fewer elements in array",
       " at line 1 column 31"},
  };
  for (const auto& c : cases) {
    auto value = json::parse(c.text);
    ASSERT_TRUE(value.ok()) << c.text;
    // This reader works on an already parsed Value, so it has no position to report.
    auto from_value = onboarding_state_from_json(*value);
    auto from_text = onboarding_state_from_json_text(c.text);
    if (c.value_error.empty()) {
      ASSERT_TRUE(from_value.ok()) << from_value.error();
      ASSERT_TRUE(from_text.ok()) << from_text.error();
      EXPECT_EQ(*from_value, *from_text) << c.text;
    } else {
      EXPECT_EQ(outcome(from_value), c.value_error) << c.text;
      // The text error must be the value error followed by the position, so both readers must word
      // every failure alike, floating values included, such as "1.5e+300".
      EXPECT_EQ(outcome(from_text), c.value_error + c.position) << c.text;
    }
  }
}

TEST(ReadFromText, AMillionDeepDocumentFailsAtTheLimit) {
  // The nesting sits under the skipped key "x". The 24-byte prefix puts the reply object at level
  // 1, so the 128th bracket reaches level 129 at column 24 + 128 = 152.
  const std::string deep = R"({"notifications":[],"x":)" + std::string(1'000'000, '[') +
                           std::string(1'000'000, ']') + "}";
  EXPECT_EQ(outcome(notifications_reply_from_json(deep)),
            "recursion limit exceeded at line 1 column 152");
  // The second bracket is a list item where a record is expected, so it is read as a record in
  // array form whose first field, id, is a third bracket. That type error is reported at the byte
  // before it, column 19, long before any depth limit.
  const std::string records = R"({"notifications":)" + std::string(1'000'000, '[');
  EXPECT_EQ(outcome(notifications_reply_from_json(records)),
            "invalid type: sequence, expected a string at line 1 column 19");
}

}  // namespace
}  // namespace morvale
