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

}  // namespace
}  // namespace morvale::utf8
