// The small text rules of the tool outputs: numbers, frame rates, lines, path arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ffmpeg/media_tools.hpp"

namespace morvale {
namespace {

// Expected value for the rows that overflow or that spell infinity out.
constexpr double inf = std::numeric_limits<double>::infinity();

// Only a whole string that parses as one decimal or exponent number converts. Surrounding spaces,
// hex, commas and partial words like "infinit" give no value. Out-of-range exponents still
// convert: "1e400" becomes infinity and "1e-400" becomes 0.
TEST(NumberRule, ConvertsOnlyWholeNumbers) {
  struct Case {
    std::string text;
    std::optional<double> value;
  } cases[] = {
      {"12.5", 12.5},
      {"0", 0.0},
      {"+3", 3.0},
      {"-2.25", -2.25},
      {"5.", 5.0},
      {".5", 0.5},
      {"-.5", -0.5},
      {"1e3", 1000.0},
      {"1E+3", 1000.0},
      {"2.5e-1", 0.25},
      {"007", 7.0},
      {"10.000000", 10.0},
      {"inf", inf},
      {"-Infinity", -inf},
      {"+INF", inf},
      {"1e400", inf},
      {"-1e400", -inf},
      {"1e-400", 0.0},
      {"0.1", 0.1},
      {"", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {".", std::nullopt},
      {"+", std::nullopt},
      {"e5", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"0x10", std::nullopt},
      {"1,5", std::nullopt},
      {"--1", std::nullopt},
      {"infinit", std::nullopt},
      {"nan(1)", std::nullopt},
      {"1.2.3", std::nullopt},
      {"N/A", std::nullopt},
  };
  for (const auto& c : cases) {
    // The row index is the pointer difference into the array. For example, &cases[3] - &cases[0]
    // is 3.
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    std::optional<double> got = parse_number(c.text);
    // ASSERT rather than EXPECT, so a missing value is never dereferenced below.
    ASSERT_EQ(got.has_value(), c.value.has_value()) << '"' << c.text << '"';
    if (got) {
      // An exact comparison: each expected literal is the same decimal text the parser must round
      // to the same double.
      EXPECT_EQ(*got, *c.value) << '"' << c.text << '"';
    }
  }
  // NaN rows are kept out of the table because NaN never equals itself, so the EXPECT_EQ above
  // would always fail for them.
  for (std::string nan : {"nan", "NaN", "-nan", "+NAN"}) {
    auto got = parse_number(nan);
    ASSERT_TRUE(got) << nan;
    EXPECT_TRUE(std::isnan(*got)) << nan;
  }
  // -0 compares equal to 0, so only signbit shows that the sign survived parsing.
  EXPECT_TRUE(std::signbit(*parse_number("-0")));
}

// A text with a slash is numerator over denominator. An unparsable denominator leaves the
// numerator alone ("24/x" and "1/2/3" both keep their numerator). A parsed denominator that is
// zero, negative, NaN or infinite gives 0, as does an unparsable numerator.
TEST(FrameRate, FollowsTheFractionRule) {
  struct Case {
    std::string text;
    double fps;
  } cases[] = {
      {"30000/1001", 30000.0 / 1001.0},
      {"25/1", 25},
      {"0/0", 0},
      {"30", 30},
      {"x/2", 0},
      {"24/x", 24},
      {"24/", 24},
      {"/2", 0},
      {"50/-2", 0},
      {"50/0", 0},
      {"50/nan", 0},
      {"1/2/3", 1},
      {"60/inf", 0},
      {"", 0},
      {"29.97", 29.97},
      {"abc", 0},
      {" 25/1", 0},
      {"25/ 1", 25},
  };
  // EXPECT_EQ holds because the expected 30000.0 / 1001.0 is the same double division.
  for (const auto& c : cases) EXPECT_EQ(parse_frame_rate(c.text), c.fps) << c.text;
  EXPECT_NEAR(parse_frame_rate("30000/1001"), 29.97002997, 1e-8);
}

// The duration is read only from a JSON string that parse_number accepts. A numeric field, "N/A",
// a missing key or a non-object all give no value.
TEST(StreamDuration, ReadsOnlyAStringThatConverts) {
  EXPECT_EQ(parse_stream_duration(json::Value(json::Object{{"duration", "12.5"}})), 12.5);
  EXPECT_EQ(parse_stream_duration(json::Value(json::Object{{"duration", 12.5}})), std::nullopt);
  EXPECT_EQ(parse_stream_duration(json::Value(json::Object{{"duration", "N/A"}})), std::nullopt);
  EXPECT_EQ(parse_stream_duration(json::Value(json::Object{})), std::nullopt);
  EXPECT_EQ(parse_stream_duration(json::Value(json::Array{})), std::nullopt);
}

// A final line feed adds no empty line. A single \r directly before \n is dropped, and any other
// \r stays in the line.
TEST(LineRule, CutsAtLineFeeds) {
  using Lines = std::vector<std::string>;
  struct Case {
    std::string text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"one", {"one"}},
      {"one\n", {"one"}},
      {"one\r\ntwo\r\n", {"one", "two"}},
      {"a\n\nb", {"a", "", "b"}},
      {"cr\rinside\n", {"cr\rinside"}},
      {"two cr\r\r\n", {"two cr\r"}},
      {"trailing cr\r", {"trailing cr\r"}},
      {"\n\n", {"", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(split_lines(c.text), c.lines) << c.text;
}

// The last n lines are joined by \n with no trailing feed. For example, "a\n\n" splits to {"a",
// ""} and joins back to "a\n".
TEST(LineRule, LastLinesKeepsTheTailInOrder) {
  EXPECT_EQ(last_lines("1\n2\n3\n4\n5\n6\n7\n", 5), "3\n4\n5\n6\n7");
  EXPECT_EQ(last_lines("1\r\n2\r\n", 5), "1\n2");
  EXPECT_EQ(last_lines("", 5), "");
  EXPECT_EQ(last_lines("a\n\n", 5), "a\n");
  EXPECT_EQ(last_lines("x\ny", 10), "x\ny");
}

// The phrase counts only after a write or close error context. The same words inside an input
// path, or on a line of their own, do not.
TEST(FullDisk, OnlyAWriteErrorSaysTheDiskIsFull) {
  struct Case {
    std::string output;
    bool full;
  };
  const Case cases[] = {
      {"[out#0/mp4] Error writing trailer of /o/ad.mp4: No space left on device\n", true},
      {"frame=  150 fps= 21 q=29.0 size=0kB\rError closing file /o/ad.mp4: No space left on device",
       true},
      {"av_interleaved_write_frame(): No space left on device\r\nConversion failed!\n", true},
      // A clip named after the error is no full disk.
      {"Input #0, mov,mp4, from '/c/No space left on device.mp4':\n", false},
      {"Input #0, mov,mp4, from '/c/x: No space left on device':\n", false},
      {"No space left on device\n", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(reports_full_disk(c.output), c.full) << c.output;
}

// A leading "-", or a colon before any slash, gets "./" prepended. "dir/a:b.mp4" is unchanged
// because its slash comes first, and an empty path stays empty.
TEST(MediaPathArgument, KeepsOptionsAndProtocolsOutOfPaths) {
  struct Case {
    std::string path;
    std::string argument;
  } cases[] = {
      {"/home/u/clip.mp4", "/home/u/clip.mp4"},
      {"/home/u/-clip.mp4", "/home/u/-clip.mp4"},
      {"/tmp/a:b.mp4", "/tmp/a:b.mp4"},
      {"clip.mp4", "clip.mp4"},
      {"sub/clip.mp4", "sub/clip.mp4"},
      {"-i", "./-i"},
      {"-clip.mp4", "./-clip.mp4"},
      {"-", "./-"},
      {"concat:a.mp4|b.mp4", "./concat:a.mp4|b.mp4"},
      {"http://example.com/x.mp4", "./http://example.com/x.mp4"},
      {"dir/a:b.mp4", "dir/a:b.mp4"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(media_path_argument(c.path), c.argument) << c.path;
}

}  // namespace
}  // namespace morvale
