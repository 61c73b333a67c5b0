/*
 * Checks the JSON reader and writer. parse turns text into a Value or into an error text ending in
 * a line and column, and an optional mode reads lone surrogates as replacement characters.
 * to_compact, to_pretty, append_escaped and string_literal turn values back into text. Error rows
 * run through a parameterised fixture; the other tests compare kinds, values and exact output, and
 * the last one feeds the writers' output back to the reader.
 */
#include "model/json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace morvale::json {
namespace {

// One row: the input text and the exact error text parse must give for it.
struct SyntaxCase {
  std::string text;
  std::string error;
};

// gtest calls this to print a parameter, so a failing row is shown as its quoted input rather than
// as raw bytes.
void PrintTo(const SyntaxCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.text);
}

class ParseErrors : public ::testing::TestWithParam<SyntaxCase> {};

// Each row must fail, and the whole message, wording and position together, must match.
TEST_P(ParseErrors, ReportsTextAndPosition) {
  const auto& c = GetParam();
  auto r = parse(c.text);
  ASSERT_FALSE(r.ok()) << c.text;
  EXPECT_EQ(r.error(), c.error) << c.text;
}

// Positions: an error found by looking at a byte reports that byte's column; one found after
// taking a byte reports the byte taken; at the end of the text, the last byte.
INSTANTIATE_TEST_SUITE_P(
    Syntax, ParseErrors,
    ::testing::Values(
        SyntaxCase{"", "EOF while parsing a value at line 1 column 0"},
        SyntaxCase{"   ", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"[", "EOF while parsing a list at line 1 column 1"},
        SyntaxCase{"{", "EOF while parsing an object at line 1 column 1"},
        SyntaxCase{"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        SyntaxCase{"{\"a\":", "EOF while parsing a value at line 1 column 5"},
        SyntaxCase{"[1,", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"\"abc", "EOF while parsing a string at line 1 column 4"},
        SyntaxCase{"{\"a\" 1}", "expected `:` at line 1 column 6"},
        SyntaxCase{"{\"a\":1 \"b\":2}", "expected `,` or `}` at line 1 column 8"},
        SyntaxCase{"[1 2]", "expected `,` or `]` at line 1 column 4"},
        SyntaxCase{"[1,]", "trailing comma at line 1 column 4"},
        SyntaxCase{"{\"a\":1,}", "trailing comma at line 1 column 8"},
        SyntaxCase{"[1,\n2,\n]", "trailing comma at line 3 column 1"},
        SyntaxCase{"[x]", "expected value at line 1 column 2"},
        SyntaxCase{"[,1]", "expected value at line 1 column 2"},
        SyntaxCase{"tru", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"trux", "expected ident at line 1 column 4"},
        SyntaxCase{"nul", "EOF while parsing a value at line 1 column 3"},
        SyntaxCase{"{1:2}", "key must be a string at line 1 column 2"},
        SyntaxCase{"{,}", "key must be a string at line 1 column 2"},
        SyntaxCase{"\"\\x\"", "invalid escape at line 1 column 3"},
        SyntaxCase{"\"\\u12x4\"", "invalid escape at line 1 column 6"},
        SyntaxCase{"\"\\uZZZZ\"", "invalid escape at line 1 column 4"},
        SyntaxCase{"\"\\u0ZZZ\"", "invalid escape at line 1 column 5"},
        SyntaxCase{"\"\\u123Z\"", "invalid escape at line 1 column 7"},
        SyntaxCase{"\"\\u12\"", "EOF while parsing a string at line 1 column 6"},
        SyntaxCase{"\"\\ud800\"", "unexpected end of hex escape at line 1 column 8"},
        SyntaxCase{"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
        SyntaxCase{"\"\\ud800\\u0041\"",
                   "lone leading surrogate in hex escape at line 1 column 13"},
        SyntaxCase{
            "\"a\x01\"",
            "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        SyntaxCase{"\"\xff\"", "invalid unicode code point at line 1 column 3"},
        SyntaxCase{"01", "invalid number at line 1 column 2"},
        SyntaxCase{"1.x", "invalid number at line 1 column 3"},
        SyntaxCase{"1.", "EOF while parsing a value at line 1 column 2"},
        SyntaxCase{"1e", "EOF while parsing a value at line 1 column 2"},
        SyntaxCase{"1e+x", "invalid number at line 1 column 4"},
        SyntaxCase{"-", "EOF while parsing a value at line 1 column 1"},
        SyntaxCase{"-a", "invalid number at line 1 column 2"},
        SyntaxCase{"+1", "expected value at line 1 column 1"},
        SyntaxCase{"1e400", "number out of range at line 1 column 5"},
        SyntaxCase{"[-1.5e309]", "number out of range at line 1 column 9"},
        SyntaxCase{"[] x", "trailing characters at line 1 column 4"},
        SyntaxCase{"{}\n\n  }", "trailing characters at line 3 column 3"},
        SyntaxCase{"{\n\"a\":\n", "EOF while parsing a value at line 3 column 0"},
        SyntaxCase{"\v1", "expected value at line 1 column 1"},
        SyntaxCase{"\xc2\xa0"
                   "1",
                   "expected value at line 1 column 1"}));

// Script-written text: each unpaired surrogate reads as U+FFFD, pairs still make one character,
// and the strict reader keeps refusing the same texts.
TEST(Parse, LoneSurrogatesCanReadAsReplacementCharacters) {
  // The rows cover a lone high and a lone low surrogate, a low before a high, and a lone high
  // followed by a valid pair, where only the first is replaced. They also cover a high followed by
  // another escape, a high at the end, and a proper pair that decodes alike in both modes.
  const std::pair<std::string, std::string> cases[] = {
      {R"("\ud800")", "\xEF\xBF\xBD"},
      {R"("a\udc00b")",
       "a\xEF\xBF\xBD"
       "b"},
      {R"("\udc00\ud800")", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {R"("\ud800\ud800\udc00")", "\xEF\xBF\xBD\xF0\x90\x80\x80"},
      {R"("\ud800\u0041")",
       "\xEF\xBF\xBD"
       "A"},
      {R"("\ud800\n")", "\xEF\xBF\xBD\n"},
      {R"("x\ud800")", "x\xEF\xBF\xBD"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    auto lenient = parse(text, LoneSurrogates::replace);
    ASSERT_TRUE(lenient.ok()) << lenient.error();
    EXPECT_EQ(lenient->as_string(), expected);
    // The strict reader must accept only the proper-pair row; every other row stays an error
    // without the replace mode.
    EXPECT_EQ(parse(text).ok(), text == R"("\ud83d\ude00")");
  }
  // Replacement also applies inside keys and inside nested arrays.
  auto in_a_key = parse(R"({"\udfff":[1,"\udbff"]})", LoneSurrogates::replace);
  ASSERT_TRUE(in_a_key.ok()) << in_a_key.error();
  EXPECT_EQ(to_compact(*in_a_key), "{\"\xEF\xBF\xBD\":[1,\"\xEF\xBF\xBD\"]}");
  // Only surrogates are forgiven: a broken escape is an error either way.
  EXPECT_EQ(parse(R"("\ud800\u12")", LoneSurrogates::replace).error(),
            "EOF while parsing a string at line 1 column 12");
}

TEST(Parse, KeepsIntegerKindsExact) {
  struct Case {
    std::string text;
    Value expected;
  };
  // Non-negative integers that fit are read as unsigned, and negative ones down to INT64_MIN as
  // signed. Anything one past either limit becomes a double. A fraction or exponent always gives a
  // double, even for a whole value. 1e-400 quietly underflows to zero, while 1e400 is an
  // out-of-range error.
  const std::vector<Case> cases = {
      {"0", Value(std::uint64_t{0})},
      {"18446744073709551615", Value(std::uint64_t{18446744073709551615u})},
      {"-1", Value(std::int64_t{-1})},
      {"-9223372036854775808", Value(std::int64_t{INT64_MIN})},
      {"18446744073709551616", Value(18446744073709551616.0)},
      {"-9223372036854775809", Value(-9223372036854775809.0)},
      {"1.0", Value(1.0)},
      {"1e2", Value(100.0)},
      {"0.1", Value(0.1)},
      {"1e-400", Value(0.0)},
      {"123456789012345678901234567890", Value(1.2345678901234568e29)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    auto r = parse(c.text);
    ASSERT_TRUE(r.ok()) << c.text << ": " << r.error();
    // Checking the kind separately makes a failure name the wrongly chosen kind directly.
    EXPECT_EQ(r->kind(), c.expected.kind()) << c.text;
    EXPECT_EQ(*r, c.expected) << c.text;
  }
}

TEST(Parse, MinusZeroIsAFloat) {
  // "-0" cannot be a negative integer, so it becomes a floating value and keeps its sign bit.
  auto r = parse("-0");
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->kind(), Value::Kind::floating);
  EXPECT_TRUE(std::signbit(r->as_double()));
}

TEST(Parse, ObjectsVisitKeysInByteOrderAndKeepTheLastRepeat) {
  // Iteration follows raw byte order, so uppercase "Z" comes before the lowercase keys and the
  // non-ASCII key comes last. The repeated "a" keeps its last value, 5, with no error at this
  // level.
  auto r = parse("{\"b\":1,\"a\":2,\"\xc3\xa9\":3,\"Z\":4,\"a\":5}");
  ASSERT_TRUE(r.ok()) << r.error();
  std::vector<std::string> keys;
  for (const auto& [k, v] : r->as_object()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"Z", "a", "b", "\xc3\xa9"}));
  EXPECT_EQ(*r->find("a"), Value(5));
  // find gives a null pointer for an absent key.
  EXPECT_EQ(r->find("missing"), nullptr);
}

TEST(Parse, DecodesEscapesAndKeepsUtf8) {
  auto r = parse(" \t\r\n\"\\\" \\\\ \\/ \\b\\f\\n\\r\\t \\u00e9 \\ud83d\\ude00 \xc3\xa9\" ");
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->as_string(), "\" \\ / \b\f\n\r\t \xc3\xa9 \xf0\x9f\x98\x80 \xc3\xa9");
}

TEST(Parse, NestingStopsAt128Levels) {
  // 128 nested arrays read; the 129th opening bracket, at column 129, is refused.
  std::string ok = std::string(128, '[') + std::string(128, ']');
  EXPECT_TRUE(parse(ok).ok());
  std::string deep = std::string(129, '[') + std::string(129, ']');
  EXPECT_EQ(parse(deep).error(), "recursion limit exceeded at line 1 column 129");
  std::string objects;
  // Each "{\"a\":" unit is five bytes and adds one level, so the 129th opening brace sits at
  // column 128 × 5 + 1 = 641.
  for (int i = 0; i < 129; ++i) objects += "{\"a\":";
  EXPECT_EQ(parse(objects).error(), "recursion limit exceeded at line 1 column 641");
}

TEST(Parse, AMillionOpenBracketsFailWithoutCrashing) {
  // The error comes at the first bracket past the limit, so the rest of the input is never read.
  std::string deep(1'000'000, '[');
  EXPECT_EQ(parse(deep).error(), "recursion limit exceeded at line 1 column 129");
  std::string mixed;
  // Each unit is six bytes and opens two levels, an object and then an array. 64 units make 128
  // levels in 384 bytes, so the next brace, at column 385, is refused.
  for (int i = 0; i < 500'000; ++i) mixed += "{\"k\":[";
  EXPECT_EQ(parse(mixed).error(), "recursion limit exceeded at line 1 column 385");
}

TEST(Value, SignedIntegersAreStoredAsTheReaderWouldReadThem) {
  // A Value built from a non-negative signed number takes the unsigned kind, as parse does, so
  // values built in code compare equal to parsed ones.
  EXPECT_EQ(Value(std::int64_t{5}).kind(), Value::Kind::unsigned_integer);
  EXPECT_EQ(Value(0).kind(), Value::Kind::unsigned_integer);
  EXPECT_EQ(Value(-5).kind(), Value::Kind::negative_integer);
  EXPECT_EQ(Value(std::int64_t{7}), parse("7").value());
  EXPECT_EQ(Value(-7), parse("-7").value());
  EXPECT_EQ(Value(-7).as_double(), -7.0);
  EXPECT_EQ(Value(std::uint64_t{1} << 63).as_double(), 9223372036854775808.0);
  // Equality includes the kind, so a whole double differs from the integer of the same size.
  EXPECT_NE(Value(1.0), Value(1));
}

TEST(Writer, CompactWritesNoWhiteSpace) {
  auto r = parse(R"( { "b" : [ 1 , -2 , 2.5 , true , null , { } , [ ] ] , "a" : "x" } )");
  ASSERT_TRUE(r.ok()) << r.error();
  // Compact output also sorts keys, putting "a" ahead of "b" though the input had them the other
  // way.
  EXPECT_EQ(to_compact(*r), R"({"a":"x","b":[1,-2,2.5,true,null,{},[]]})");
}

TEST(Writer, PrettyIndentsTwoSpacesWithoutFinalLineFeed) {
  auto r = parse(R"({"b":[1,{"c":null}],"a":{},"e":[],"d":"x"})");
  ASSERT_TRUE(r.ok()) << r.error();
  // Indents are two spaces and keys are followed by ": ". Empty containers stay on one line as {}
  // and [], and no line feed follows the last bracket.
  EXPECT_EQ(to_pretty(*r),
            "{\n"
            "  \"a\": {},\n"
            "  \"b\": [\n"
            "    1,\n"
            "    {\n"
            "      \"c\": null\n"
            "    }\n"
            "  ],\n"
            "  \"d\": \"x\",\n"
            "  \"e\": []\n"
            "}");
  auto nested = parse("[[1,[]],{}]");
  ASSERT_TRUE(nested.ok());
  EXPECT_EQ(to_pretty(*nested), "[\n  [\n    1,\n    []\n  ],\n  {}\n]");
  // A lone empty container or a scalar prints exactly as it does in compact form.
  EXPECT_EQ(to_pretty(Value(Object{})), "{}");
  EXPECT_EQ(to_pretty(Value(Array{})), "[]");
  EXPECT_EQ(to_pretty(Value(3)), "3");
}

TEST(Writer, EscapesOnlyWhatJsonNeeds) {
  std::string out;
  append_escaped(out, "q\" b\\ \b\t\n\f\r \x01\x1f\x7f / \xc3\xa9");
  EXPECT_EQ(out, "\"q\\\" b\\\\ \\b\\t\\n\\f\\r \\u0001\\u001f\x7f / \xc3\xa9\"");
  // string_literal gives the same text that append_escaped appends to an empty string.
  EXPECT_EQ(string_literal("q\" b\\ \b\t\n\f\r \x01\x1f\x7f / \xc3\xa9"), out);
  EXPECT_EQ(string_literal(""), "\"\"");
}

TEST(Writer, DoublesUseTheShortestFormAndNonFiniteIsNull) {
  Array items{Value(12.5),
              Value(30.0),
              Value(1e16),
              Value(0.000001),
              Value(-0.0),
              Value(std::numeric_limits<double>::quiet_NaN()),
              Value(std::numeric_limits<double>::infinity())};
  // Whole doubles keep ".0" so they read back as doubles. 1e16 and 1e-6 lie outside the positional
  // range and take exponents. NaN and both infinities have no JSON form and print null.
  EXPECT_EQ(to_compact(Value(items)), "[12.5,30.0,1e+16,1e-6,-0.0,null,null]");
}

TEST(Writer, RoundTripsThroughTheReader) {
  const std::string text =
      R"({"list":[0,18446744073709551615,-9223372036854775808,0.1,1.7976931348623157e+308,5e-324],)"
      R"("s":"\"\\\n\u0000\u001f\t é😀"})";
  auto r = parse(text);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(to_compact(*r), text);
  // Pretty output adds only white space, so reading it back must give an equal value.
  auto again = parse(to_pretty(*r));
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_EQ(*again, *r);
}

}  // namespace
}  // namespace morvale::json
