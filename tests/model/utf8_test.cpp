// The one UTF-8 check: strict validation, and the lossy form of what is not UTF-8.
#include "model/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace morvale::utf8 {
namespace {

TEST(Utf8, ValidatesLikeAStrictDecoder) {
  struct Case {
    std::string bytes;
    bool valid;
  } cases[] = {
      {"", true},
      {"plain ascii", true},
      {"\xC3\xA9t\xC3\xA9", true},                          // été
      {"\xE2\x82\xAC", true},                               // €
      {"\xF0\x9F\x8E\xAC", true},                           // 🎬
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC", true},  // all three lengths in a row
      {"\xF4\x8F\xBF\xBF", true},                           // U+10FFFF
      {"\xFF", false},                                      // never in UTF-8
      {"\xC3", false},                                      // cut short
      {"\xC0\xAF", false},                                  // overlong "/"
      {"\xE0\x80\xAF", false},                              // overlong "/"
      {"\xED\xA0\x80", false},                              // a UTF-16 surrogate
      {"\xF4\x90\x80\x80", false},                          // past U+10FFFF
      {"ok\x80", false},                                    // stray continuation byte
      {std::string("a\0b", 3), true},                       // NUL is a character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    EXPECT_EQ(is_valid(c.bytes), c.valid) << c.bytes;
  }
}

TEST(Utf8, LossyReplacesEachIllFormedSequenceOnce) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"", ""},
      {"plain ascii", "plain ascii"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xAC"},
      {"a\x80"
       "b",
       "a" + r + "b"},         // lone continuation byte
      {"\xE2\x82", r},         // truncated at the end
      {"\xE2\x82z", r + "z"},  // truncated before a new character
      {"\xF0\x9F\x98"
       "a",
       r + "a"},                            // one replacement for the whole prefix
      {"\xC0\xAF", r + r},                  // overlong form
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\xFF\xFE", r + r},
      {std::string("nul\0kept", 8), std::string("nul\0kept", 8)},
  };
  for (const auto& c : cases) EXPECT_EQ(lossy(c.in), c.out) << c.in;
}

// Each length at its bounds: decoded to its code point and encoded back to the same bytes; a
// byte where no well-formed sequence begins is passed alone and stands for itself.
TEST(Utf8, DecodesAndEncodesEachLengthAtItsBounds) {
  struct Case {
    std::string bytes;
    char32_t code_point;
    std::size_t length;  // 0: no well-formed sequence begins here
  } cases[] = {
      {std::string("\0", 1), 0, 1},
      {"\x7F", 0x7F, 1},
      {"\xC2\x80", 0x80, 2},
      {"\xDF\xBF", 0x7FF, 2},
      {"\xE0\xA0\x80", 0x800, 3},
      {"\xEF\xBF\xBF", 0xFFFF, 3},
      {"\xF0\x90\x80\x80", 0x10000, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
      {"\xC0\xAF", 0xC0, 0},      // overlong
      {"\xED\xA0\x80", 0xED, 0},  // surrogate
      {"\xE2\x82", 0xE2, 0},      // cut short
      {"\x80", 0x80, 0},          // continuation byte
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    char32_t decoded = U'?';
    EXPECT_EQ(decode(c.bytes, 0, decoded), c.length);
    EXPECT_EQ(decoded, c.length ? c.code_point : U'?');
    std::size_t at = 0;
    EXPECT_EQ(next(c.bytes, at), c.code_point);
    EXPECT_EQ(at, c.length ? c.length : 1);
    if (c.length == 0) continue;
    std::string encoded = "x";
    append(encoded, c.code_point);
    EXPECT_EQ(encoded, "x" + c.bytes);
  }
}

TEST(Utf8, WhiteSpaceIsUnicodes) {
  for (char32_t c : {0x09, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F,
                     0x205F, 0x3000})
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
  for (char32_t c : {0x08, 0x0E, 0x1F, 0x21, 0x200B, 0x180E, 0xFEFF, 0x3001})
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

}  // namespace
}  // namespace morvale::utf8
