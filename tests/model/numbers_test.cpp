/*
 * Pins the exact text of four double formatters: json_double for the JSON writer,
 * float_description, fixed with a given count of decimals, and plain. Each test is a table of
 * values and expected texts, checked one row at a time.
 */
#include "model/numbers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace morvale::numbers {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

struct Layout {
  double value;
  std::string expected;
};

// The positional form covers decimal exponents -5 through 15. 1e15 prints in full with ".0" while
// 1e16 becomes "1e+16", and 0.00001 stays positional while 1e-6 switches. The digits are the
// shortest that read back, as the 0.1 + 0.2 row shows.
TEST(Numbers, JsonDoubleSwitchesToExponentOutsideMinus5To15) {
  const std::vector<Layout> cases = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {12.5, "12.5"},
      {30.0, "30.0"},
      {0.00001, "0.00001"},
      {0.000012, "0.000012"},
      {1e-6, "1e-6"},
      {1.5e-7, "1.5e-7"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e+16"},
      {1.25e16, "1.25e+16"},
      {-2.5e-300, "-2.5e-300"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {5e-324, "5e-324"},
      {123456.789, "123456.789"},
      {nan, "null"},
      {inf, "null"},
      {-inf, "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(json_double(c.value), c.expected) << c.expected;
}

// Whole values keep ".0". Large ones take an exponent with an explicit plus sign, as 1e21 shows.
TEST(Numbers, FloatDescriptionKeepsThePointOnWholeValues) {
  const std::vector<Layout> cases = {
      {700.0, "700.0"}, {1920.0, "1920.0"}, {1.5, "1.5"},
      {1e21, "1e+21"},  {-0.0, "-0.0"},     {1.8446744073709552e19, "1.8446744073709552e+19"},
  };
  for (const auto& c : cases) EXPECT_EQ(float_description(c.value), c.expected) << c.expected;
}

// Rounding works on the stored binary value, not on its decimal spelling. 0.125 is an exact tie
// and rounds to the even digit 2, while 1.005 is stored a little below and rounds down to "1.00".
// A negative value keeps its minus sign even when it rounds to zero.
TEST(Numbers, FixedRoundsTheExactBinaryValueTiesToEven) {
  struct Case {
    double value;
    int decimals;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {0.125, 2, "0.12"},  // exact tie, even digit
      {0.375, 2, "0.38"},  // exact tie, even digit
      {2.5, 1, "2.5"},     {0.25, 1, "0.2"},
      {0.35, 1, "0.3"},                           // 0.35 is a little below in binary
      {1.005, 2, "1.00"},                         // 1.005 is a little below in binary
      {2.675, 2, "2.67"},  {0.0005, 3, "0.001"},  // 0.0005 is a little above in binary
      {-0.0, 2, "-0.00"},  {-0.04, 1, "-0.0"},
      {-1.5, 3, "-1.500"}, {1e21, 1, "1000000000000000000000.0"},
      {12.0, 3, "12.000"}, {7.3 - 1.1, 3, "6.200"},
  };
  for (const auto& c : cases) EXPECT_EQ(fixed(c.value, c.decimals), c.expected) << c.expected;
}

// plain uses no exponent at any size and drops trailing zeros and the point on whole numbers. Its
// digits are the shortest that read back, so 7.3 − 1.1 shows its binary error here, while fixed to
// three places hides it.
TEST(Numbers, PlainIsPositionalWithoutTrailingZeros) {
  const std::vector<Layout> cases = {
      {1.0, "1"},
      {0.7, "0.7"},
      {0.05, "0.05"},
      {7.3 - 1.1, "6.199999999999999"},
      {100.0, "100"},
      {1e21, "1000000000000000000000"},
      {1.5e-7, "0.00000015"},
      {-2.25, "-2.25"},
      {0.0, "0"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain(c.value), c.expected) << c.expected;
}

}  // namespace
}  // namespace morvale::numbers
