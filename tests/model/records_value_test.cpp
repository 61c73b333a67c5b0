// Reading records from command arguments (parsed values: members in key order, no positions).

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "model/records.hpp"

namespace morvale {
namespace {

// Tests that the readers in records turn a parsed JSON value into a record, or into exactly one
// error text. Each ValueCase row pairs a reader with input text and the expected outcome.
// reader<F>() wraps each reader so that every record type yields the same "ok"-or-error string.
// The parameterized test parses each row with value_of and compares strings. The TEST cases after
// the table check field values of successful reads and a write-then-read round trip through
// list_to_json. The last test checks how string error texts spell characters that a reader could
// not see, building its inputs with utf8.
json::Value value_of(const std::string& text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text << ": " << v.error();
  return v.ok() ? *v : json::Value{};
}

// Collapses a result of any record type to "ok" or its error text, so rows for different readers
// can be compared as plain strings.
template <class T>
std::string outcome(const Result<T>& r) {
  return r.ok() ? "ok" : r.error();
}

using Reader = std::function<std::string(const json::Value&)>;

// F is a reader passed as a non-type template parameter. The lambda captures nothing, so each
// instantiation binds exactly one reader, and the lambda converts into the shared Reader type.
template <auto F>
Reader reader() {
  // F must accept a json::Value and return a Result whose outcome can be taken.
  return [](const json::Value& v) { return outcome(F(v)); };
}

// One table row: a label, the reader under test, the input text and the expected outcome.
struct ValueCase {
  // Shown by PrintTo as the row's parameter description, so a failing row is named by its label.
  std::string what;
  Reader read;
  // Parsed by value_of before reading. Text that fails to parse also fails the row there and is
  // read as a default json::Value.
  std::string json;
  std::string expected;  // "ok" or the full error text
};

// Found by argument-dependent lookup in this namespace, so GoogleTest prints only the label
// instead of the row's bytes.
void PrintTo(const ValueCase& c, std::ostream* os) {
  *os << c.what;
}

// Every member of a full text layer, without braces, so a test can wrap it in "{...}" or append
// further members after a comma.
const std::string layer_fields =
    R"("id":"l","text":"Hi","font":"sans","weight":700,"align":"left","size":84,"x":50,"y":50,)"
    R"("rotation":0,"color":"#ffffff","opacity":100,"tracking":0,"shadow":false,"stroke":false,"box":false)";
// Fifteen positional layer elements left unclosed. Rows append "]", ",null]" or ",null,1]" to get
// 15, 16 or 17 elements; 15 and 16 read, while 14 and 17 fail with different texts.
const std::string layer_array15 =
    R"(["l","Hi","sans",700,"left",84,50,50,0,"#fff",100,0,false,false,false)";
// The five members a generate config needs, without braces, so rows can close it as "{...}" or
// append a scale_mode member first.
const std::string config_fields = R"("sections":[],"output_dir":"/out","naming_pattern":"{index}",)"
                                  R"("target_width":1920,"target_height":1080)";

class ReadFromValue : public ::testing::TestWithParam<ValueCase> {};

// Compares the whole outcome string, so an error must match word for word; the input text is
// attached to any failure.
TEST_P(ReadFromValue, GivesTheRecordOrItsOneText) {
  const auto& c = GetParam();
  EXPECT_EQ(c.read(value_of(c.json)), c.expected) << c.json;
}

// Some rows pin down ordering. In "first key in byte order decides", both weight -1 and align
// "middle" are bad, but the align error is reported because members are visited in key order. In
// "type error beats missing field", a mistyped member is reported before an absent one. Numbers
// beyond the integer range, exponent forms and -0 are read as floating point, so their error texts
// show a float.
INSTANTIATE_TEST_SUITE_P(
    Rules, ReadFromValue,
    ::testing::Values(
        // object form: unknown keys, missing and mistyped fields
        ValueCase{
            "clip extras ignored", reader<clip_from_json>(),
            R"({"id":"c1","path":"/a.mp4","display_name":"a.mp4","info":{"w":1},"thumbnail":null})",
            "ok"},
        ValueCase{"empty clip", reader<clip_from_json>(), "{}", "missing field `path`"},
        ValueCase{"type error beats missing field", reader<clip_from_json>(),
                  R"({"display_name":5})", "invalid type: integer `5`, expected a string"},
        ValueCase{"null default list", reader<clip_from_json>(),
                  R"({"path":"p","display_name":"d","text_variants":null})",
                  "invalid type: null, expected a sequence"},
        ValueCase{"first key in byte order decides", reader<text_layer_from_json>(),
                  R"({"weight":-1,"align":"middle"})",
                  "unknown variant `middle`, expected one of `left`, `center`, `right`"},
        ValueCase{
            "nested missing field", reader<generate_config_from_json>(),
            R"({"sections":[{"id":"s","name":"Hook","clips":[{"path":"p"}]}],"output_dir":"o",)"
            R"("naming_pattern":"n","target_width":1,"target_height":1})",
            "missing field `display_name`"},
        ValueCase{"empty sections", reader<generate_config_from_json>(), "{" + config_fields + "}",
                  "ok"},
        // other values where a record is expected
        ValueCase{"null record", reader<clip_from_json>(), "null",
                  "invalid type: null, expected struct Clip"},
        ValueCase{"string record", reader<clip_from_json>(), R"("a\"b\\c\nd\u0001")",
                  "invalid type: string \"a\\\"b\\\\c\\nd\\u{1}\", expected struct Clip"},
        ValueCase{"float record", reader<section_from_json>(), "1.5",
                  "invalid type: floating point `1.5`, expected struct Section"},
        ValueCase{"bool record", reader<audio_settings_from_json>(), "true",
                  "invalid type: boolean `true`, expected struct AudioSettings"},
        ValueCase{"list of records", reader<combination_records_from_json>(), "{}",
                  "invalid type: map, expected a sequence"},
        // value rules by type
        ValueCase{
            "u32 negative", reader<generate_config_from_json>(),
            R"({"sections":[],"output_dir":"o","naming_pattern":"n","target_width":-1,"target_height":1})",
            "invalid value: integer `-1`, expected u32"},
        ValueCase{
            "u32 too big", reader<generate_config_from_json>(),
            R"({"sections":[],"output_dir":"o","naming_pattern":"n","target_width":4294967296,"target_height":1})",
            "invalid value: integer `4294967296`, expected u32"},
        ValueCase{
            "u32 largest", reader<generate_config_from_json>(),
            R"({"sections":[],"output_dir":"o","naming_pattern":"n","target_width":4294967295,"target_height":1})",
            "ok"},
        ValueCase{
            "u32 float", reader<generate_config_from_json>(),
            R"({"sections":[],"output_dir":"o","naming_pattern":"n","target_width":1920.0,"target_height":1})",
            "invalid type: floating point `1920.0`, expected u32"},
        ValueCase{
            "u32 exponent", reader<generate_config_from_json>(),
            R"({"sections":[],"output_dir":"o","naming_pattern":"n","target_width":1e3,"target_height":1})",
            "invalid type: floating point `1000.0`, expected u32"},
        ValueCase{
            "u32 minus zero", reader<generate_config_from_json>(),
            R"({"sections":[],"output_dir":"o","naming_pattern":"n","target_width":-0,"target_height":1})",
            "invalid type: floating point `-0.0`, expected u32"},
        ValueCase{"u16 too big", reader<system_font_family_from_json>(),
                  R"({"family":"F","ass_family":"F","files":[],"weights":[400,70000],"scale":1})",
                  "invalid value: integer `70000`, expected u16"},
        ValueCase{"f64 string", reader<clip_from_json>(),
                  R"({"path":"p","display_name":"d","trim_start_secs":"1"})",
                  "invalid type: string \"1\", expected f64"},
        ValueCase{"bool string", reader<onboarding_state_from_json>(), R"({"demo_loaded":"true"})",
                  "invalid type: string \"true\", expected a boolean"},
        ValueCase{"text number", reader<section_clip_pair_from_json>(), R"(["s", "c", 1e21])",
                  "invalid type: floating point `1e+21`, expected a string"},
        ValueCase{"huge integer is a float", reader<section_clip_pair_from_json>(),
                  R"(["s", "c", 18446744073709551616])",
                  "invalid type: floating point `1.8446744073709552e+19`, expected a string"},
        // enumerations
        ValueCase{"scale mode wrong case", reader<scale_mode_from_json>(), R"("Fit")",
                  "unknown variant `Fit`, expected `fit` or `cover`"},
        ValueCase{"scale mode null", reader<scale_mode_from_json>(), "null",
                  "invalid type: null, expected string or map"},
        ValueCase{"config scale mode null", reader<generate_config_from_json>(),
                  "{" + config_fields + R"(,"scale_mode":null})",
                  "invalid type: null, expected string or map"},
        ValueCase{"font unit object", reader<overlay_font_from_json>(), R"({"mono":null})", "ok"},
        ValueCase{"font object with value", reader<overlay_font_from_json>(), R"({"mono":1})",
                  "invalid type: integer `1`, expected unit variant"},
        ValueCase{
            "font unknown in object", reader<overlay_font_from_json>(), R"({"bold":1})",
            "unknown variant `bold`, expected one of `grotesk`, `mono`, `serif`, `sans`, `system`"},
        ValueCase{"font empty object", reader<overlay_font_from_json>(), "{}",
                  "invalid value: map, expected map with a single key"},
        ValueCase{"behavior two keys", reader<music_behavior_from_json>(),
                  R"({"loop":null,"trim":null})",
                  "invalid value: map, expected map with a single key"},
        ValueCase{"font number", reader<overlay_font_from_json>(), "3",
                  "invalid type: integer `3`, expected string or map"},
        ValueCase{"behavior play_once", reader<music_behavior_from_json>(), R"("play_once")", "ok"},
        ValueCase{"behavior unknown", reader<music_behavior_from_json>(), R"("playOnce")",
                  "unknown variant `playOnce`, expected one of `loop`, `play_once`, `trim`"},
        ValueCase{"align array", reader<overlay_align_from_json>(), R"(["left"])",
                  "invalid type: sequence, expected string or map"},
        // array form
        ValueCase{"layer 15 elements", reader<text_layer_from_json>(), layer_array15 + "]", "ok"},
        ValueCase{"layer 16 elements", reader<text_layer_from_json>(), layer_array15 + ",null]",
                  "ok"},
        ValueCase{"layer 14 elements", reader<text_layer_from_json>(),
                  R"(["l","Hi","sans",700,"left",84,50,50,0,"#fff",100,0,false,false])",
                  "invalid length 14, expected struct TextLayer with 16 elements"},
        ValueCase{"layer 17 elements", reader<text_layer_from_json>(), layer_array15 + ",null,1]",
                  "invalid length 17, expected fewer elements in array"},
        ValueCase{"config 5 elements", reader<generate_config_from_json>(), R"([[],"o","n",1,2])",
                  "invalid length 6, expected struct GenerateConfig with 8 elements"},
        ValueCase{"config 6 elements", reader<generate_config_from_json>(),
                  R"([[],"o","n",1,2,"fit"])",
                  "invalid length 6, expected struct GenerateConfig with 8 elements"},
        ValueCase{"config 4 elements", reader<generate_config_from_json>(), R"([[],"o","n",1])",
                  "invalid length 4, expected struct GenerateConfig with 8 elements"},
        ValueCase{"config 8 elements", reader<generate_config_from_json>(),
                  R"([[],"o","n",1,2,"cover",null,null])", "ok"},
        ValueCase{"empty clip array", reader<clip_from_json>(), "[]",
                  "invalid length 0, expected struct Clip with 5 elements"},
        ValueCase{"clip two elements", reader<clip_from_json>(), R"(["p","d"])", "ok"},
        ValueCase{"pair of three texts", reader<section_clip_pair_from_json>(),
                  R"(["Hook","a.mp4","/a.mp4"])", "ok"},
        ValueCase{"record four elements", reader<combination_record_from_json>(),
                  R"(["f","/o/f",[],null])",
                  "invalid length 4, expected struct CombinationRecord with 5 elements"},
        ValueCase{"audio optional must be there", reader<audio_settings_from_json>(), "[]",
                  "invalid length 0, expected struct AudioSettings with 5 elements"},
        ValueCase{"onboarding five elements", reader<onboarding_state_from_json>(),
                  "[true,true,true,true,true]",
                  "invalid length 5, expected fewer elements in array"},
        ValueCase{"variant element error", reader<text_variant_from_json>(), R"(["v","Bold",[{}]])",
                  "missing field `id`"}));

// A null trim_start_secs reads the same as an absent one, and the unknown "id" key is ignored,
// leaving both trims empty and no variants.
TEST(ReadFromValue, ClipWithOnlyPathAndNameHasNoTrimsAndNoVariants) {
  auto r = clip_from_json(
      value_of(R"({"path":"/a.mp4","display_name":"a.mp4","trim_start_secs":null,"id":"x"})"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (Clip{"/a.mp4", "a.mp4", std::nullopt, std::nullopt, {}}));
}

// Covers nested reading in mixed forms: clips as a positional array, layers as objects, and
// audio_settings as a five-element array whose first slot is null.
TEST(ReadFromValue, GenerateConfigKeepsEveryFieldAndDefaultsScaleMode) {
  // The appended "font":{"system":null} repeats the "font" key already in layer_fields, and the
  // test expects the later value to be the one read.
  const std::string text =
      R"({"sections":[{"id":"s1","name":"Hook","clips":[["/a.mp4","a.mp4",1.5,4]],)"
      R"("text_variants":[{"id":"v","name":"Big","layers":[{)" +
      layer_fields +
      R"(,"font":{"system":null},"system_font":{"family":"Noto","ass_family":"Noto Sans",)"
      R"("files":["/f.ttf"],"weights":[400,700],"scale":1}}]}]}],"output_dir":"/out",)"
      R"("naming_pattern":"{index}","target_width":1080,"target_height":1920,)"
      R"("thumbnail_path":null,"audio_settings":[null,80,100,true,"play_once"]})";
  auto r = generate_config_from_json(value_of(text));
  ASSERT_TRUE(r.ok()) << r.error();
  // The text has no scale_mode member, so the value read is the default, fit.
  EXPECT_EQ(r->scale_mode, ScaleMode::fit);
  ASSERT_EQ(r->sections.size(), 1u);
  const Section& s = r->sections[0];
  // The clip array gives 4 as an integer end trim, which is read as the double 4.0.
  EXPECT_EQ(s.clips[0], (Clip{"/a.mp4", "a.mp4", 1.5, 4.0, {}}));
  const TextLayer& layer = s.text_variants.at(0).layers.at(0);
  EXPECT_EQ(layer.font, OverlayFont::system);
  EXPECT_EQ(layer.weight, 700u);
  EXPECT_EQ(layer.align, OverlayAlign::left);
  EXPECT_EQ(layer.size, 84.0);
  ASSERT_TRUE(layer.system_font.has_value());
  EXPECT_EQ(*layer.system_font,
            (SystemFontFamily{"Noto", "Noto Sans", {"/f.ttf"}, {400, 700}, 1.0}));
  // Compares against the five positional audio values, with the null first slot read as an empty
  // optional.
  EXPECT_EQ(r->audio_settings,
            (AudioSettings{std::nullopt, 80, 100, true, MusicBehavior::play_once}));
  // A null thumbnail_path reads as an empty optional.
  EXPECT_FALSE(r->thumbnail_path.has_value());
}

// One record has both trailing optionals empty and the other has both set. The list writer's
// output must read back equal, including the nulls it writes for empty optionals.
TEST(ReadFromValue, CombinationRecordsReadBackWhatTheWriterWrote) {
  CombinationRecord planned{"001.mp4",
                            "/out/001.mp4",
                            {{"Hook", "a.mp4", "/a.mp4", "Big", std::nullopt}},
                            std::nullopt,
                            std::nullopt};
  CombinationRecord done{"002.mp4",
                         "/out/002.mp4",
                         {{"Hook", "b.mp4", "/b.mp4", std::nullopt, "Sale"}},
                         12.5,
                         "2026-01-02T03:04:05.123456789Z"};
  auto r = combination_records_from_json(value_of(list_to_json(std::vector{planned, done})));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (std::vector{planned, done}));
  // Leaving out the last two keys entirely reads the same as writing them as null.
  auto without =
      combination_record_from_json(value_of(R"({"filename":"f","filepath":"p","sections":[]})"));
  ASSERT_TRUE(without.ok()) << without.error();
  EXPECT_FALSE(without->total_duration_sec.has_value());
  EXPECT_FALSE(without->generated_at.has_value());
}

// A three-element pair array leaves both variant names empty.
TEST(ReadFromValue, SectionClipPairOfThreeTextsHasNoVariantNames) {
  auto r = section_clip_pair_from_json(value_of(R"(["Hook","a.mp4","/a.mp4"])"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(*r, (SectionClipPair{"Hook", "a.mp4", "/a.mp4", std::nullopt, std::nullopt}));
}

// Reads a font family in array form. The integer 1 is accepted for the double scale, and 400 fits
// the 16-bit weights.
TEST(ReadFromValue, FontScaleGivenAsIntegerReadsAsDouble) {
  auto r = system_font_family_from_json(value_of(R"(["F","F A",["/a.ttf"],[400],1])"));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->scale, 1.0);
  EXPECT_EQ(r->weights, (std::vector<std::uint16_t>{400}));
}

// Encodes one code point as UTF-8 bytes; the callers pass only code points up to 0x10FFFF. For
// example, 0xE9 takes the two-byte branch: 0xC0|(0xE9>>6) gives 0xC3 and 0x80|(0xE9&0x3F) gives
// 0xA9.
std::string utf8(char32_t c) {
  std::string out;
  // Code points below 0x80 are a single byte equal to the value.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three bytes carry 4+6+6 bits, for code points up to 0xFFFF.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // Four bytes carry 3+6+6+6 bits, as for 0x1F600.
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// A string in an error text spells out what a reader could not see: every space but U+0020,
// separators, format, private-use and unassigned code points, and joining marks. Everything
// else stays as it is.
TEST(ReadFromValue, StringDescriptionsSpellOutInvisibleCharacters) {
  // Each case is one code point and the text expected for it inside the error message.
  struct Case {
    char32_t code;
    const char* shown;  // nullptr: the character itself
  } cases[] = {
      {0x00A0, "\\u{a0}"},       {0x1680, "\\u{1680}"}, {0x2000, "\\u{2000}"},
      {0x2005, "\\u{2005}"},     {0x200A, "\\u{200a}"}, {0x202F, "\\u{202f}"},
      {0x205F, "\\u{205f}"},     {0x3000, "\\u{3000}"}, {0x2028, "\\u{2028}"},
      {0x2029, "\\u{2029}"},     {0x00AD, "\\u{ad}"},   {0x061C, "\\u{61c}"},
      {0x180E, "\\u{180e}"},     {0x200B, "\\u{200b}"}, {0x200D, "\\u{200d}"},
      {0x2066, "\\u{2066}"},     {0xFEFF, "\\u{feff}"}, {0xE0001, "\\u{e0001}"},
      {0xE000, "\\u{e000}"},     {0xF8FF, "\\u{f8ff}"}, {0xF0000, "\\u{f0000}"},
      {0x10FFFD, "\\u{10fffd}"}, {0x0378, "\\u{378}"},  {0xFFFF, "\\u{ffff}"},
      {0x10FFFF, "\\u{10ffff}"}, {0x0301, "\\u{301}"},  {0xFE0F, "\\u{fe0f}"},
      {0x0085, "\\u{85}"},       {0x0020, nullptr},     {0x00E9, nullptr},
      {0x00A9, nullptr},         {0x2010, nullptr},     {0x4E2D, nullptr},
      {0x1F600, nullptr},        {0x0627, nullptr},     {0x20AC, nullptr},
  };
  // Each character is put raw between "a" and "b" in a JSON string. A string is never a Clip, so
  // every case must fail with a string-type error that quotes the string.
  for (const auto& c : cases) {
    // Labels any failure with the code point in hex.
    SCOPED_TRACE(::testing::Message() << "U+" << std::hex << static_cast<std::uint32_t>(c.code));
    auto clip = clip_from_json(value_of("\"a" + utf8(c.code) + "b\""));
    ASSERT_FALSE(clip.ok());
    // A null entry means the error text must carry the character's own UTF-8 bytes unchanged.
    const std::string shown = c.shown != nullptr ? c.shown : utf8(c.code);
    EXPECT_EQ(clip.error(), "invalid type: string \"a" + shown + "b\", expected struct Clip");
  }
}

}  // namespace
}  // namespace morvale
