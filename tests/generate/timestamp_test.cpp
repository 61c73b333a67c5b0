/*
 * Checks that rfc3339_utc writes a system_clock time point as RFC 3339 text in UTC with a "+00:00"
 * offset, giving fractional seconds only when they are nonzero.
 */
#include "commands/generate/timestamp.hpp"

#include <gtest/gtest.h>

namespace morvale {
namespace {

using namespace std::chrono;

TEST(GeneratedAt, Rfc3339WithFullOffset) {
  const auto base = sys_days{year{2026} / 3 / 1} + hours{9} + minutes{15} + seconds{42};
  struct Case {
    nanoseconds sub;
    std::string text;
  };
  // The fraction takes the fewest digits of 3, 6 or 9 that hold it exactly: 250 ms gives ".250",
  // 250001 µs gives ".250001", 1 ns gives ".000000001", and zero gives no fraction.
  const Case cases[] = {
      {nanoseconds{0}, "2026-03-01T09:15:42+00:00"},
      {milliseconds{250}, "2026-03-01T09:15:42.250+00:00"},
      {milliseconds{100}, "2026-03-01T09:15:42.100+00:00"},
      {microseconds{250001}, "2026-03-01T09:15:42.250001+00:00"},
      {microseconds{1}, "2026-03-01T09:15:42.000001+00:00"},
      {nanoseconds{1}, "2026-03-01T09:15:42.000000001+00:00"},
      {nanoseconds{999999999}, "2026-03-01T09:15:42.999999999+00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rfc3339_utc(time_point_cast<system_clock::duration>(base + c.sub)), c.text);
  }
  EXPECT_EQ(rfc3339_utc(system_clock::time_point(sys_days{year{1999} / 12 / 31} + hours{23} +
                                                 minutes{59} + seconds{59})),
            "1999-12-31T23:59:59+00:00");
  // Midnight on a leap day checks the date conversion at February 29, with no fraction.
  EXPECT_EQ(rfc3339_utc(system_clock::time_point(sys_days{year{2024} / 2 / 29})),
            "2024-02-29T00:00:00+00:00");
}

}  // namespace
}  // namespace morvale
