/*
 * Checks form_encode, reason_phrase and HttpClient's refusal of non-HTTP addresses by comparing
 * exact outputs.
 */
#include "platform/http.hpp"

#include <gtest/gtest.h>

namespace morvale {
namespace {

// Pairs keep their given order. Space becomes '+', and '&', '=', '~', '/', '?' and non-ASCII bytes
// become %XX with uppercase hex, while "*-._" stay.
TEST(FormEncode, EncodesPairsInOrderAsAFormWould) {
  struct Case {
    platform::QueryPairs pairs;
    std::string expected;
  } cases[] = {
      {{}, ""},
      {{{"app_version", "0.5.0"}, {"platform", "linux"}}, "app_version=0.5.0&platform=linux"},
      {{{"platform", "linux"}, {"app_version", "0.5.0"}}, "platform=linux&app_version=0.5.0"},
      {{{"q", "a b&c=d"}}, "q=a+b%26c%3Dd"},
      {{{"k", "*-._~/?"}}, "k=*-._%7E%2F%3F"},
      {{{"name", "\xC3\xA9"}}, "name=%C3%A9"},
      {{{"empty", ""}}, "empty="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "row " << (&c - &cases[0]));
    EXPECT_EQ(platform::form_encode(c.pairs), c.expected);
  }
}

// Only codes with a standard phrase give text; 299, 599 and 0 give nullopt.
TEST(ReasonPhrase, KnowsTheStandardPhrasesOnly) {
  EXPECT_EQ(platform::reason_phrase(200), "OK");
  EXPECT_EQ(platform::reason_phrase(304), "Not Modified");
  EXPECT_EQ(platform::reason_phrase(404), "Not Found");
  EXPECT_EQ(platform::reason_phrase(418), "I'm a teapot");
  EXPECT_EQ(platform::reason_phrase(503), "Service Unavailable");
  EXPECT_EQ(platform::reason_phrase(299), std::nullopt);
  EXPECT_EQ(platform::reason_phrase(599), std::nullopt);
  EXPECT_EQ(platform::reason_phrase(0), std::nullopt);
}

TEST(HttpClient, AnAddressThatIsNotHttpIsRefusedWithoutARequest) {
  platform::HttpClient client;
  auto r = client.get("file:///etc/passwd", {});
  ASSERT_FALSE(r);
  // The error text is libcurl's own message for an unsupported scheme.
  EXPECT_EQ(r.error(), "Protocol \"file\" not supported or disabled in libcurl");
}

}  // namespace
}  // namespace morvale
