#include "model/numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace morvale::numbers {
namespace {

// A finite double split into its shortest round-trip digits: value = 0.d1d2d3... * 10^(point).
// `point` is where the decimal point goes relative to the digit string: 1 means after the
// first digit.
struct Digits {
  bool negative = false;
  std::string digits;  // no leading or trailing zeros, "0" for zero
  int point = 1;
};

Digits shortest_digits(double d) {
  char buf[64];
  // Scientific form with no precision gives the shortest digits that read back to d.
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view s(buf, static_cast<size_t>(res.ptr - buf));
  Digits out;
  if (!s.empty() && s.front() == '-') {
    out.negative = true;
    s.remove_prefix(1);
  }
  size_t e = s.find('e');
  for (char c : s.substr(0, e)) {
    if (c != '.') out.digits.push_back(c);
  }
  int exponent = 0;
  std::string_view exp_text = s.substr(e + 1);
  if (!exp_text.empty() && exp_text.front() == '+') exp_text.remove_prefix(1);
  std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
  while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
  out.point = exponent + 1;
  return out;
}

// Positional layout of the digits; `keep_point` writes ".0" for whole numbers.
std::string positional(const Digits& g, bool keep_point) {
  std::string out;
  if (g.negative) out.push_back('-');
  const int n = static_cast<int>(g.digits.size());
  if (g.point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-g.point), '0');
    out += g.digits;
    return out;
  }
  if (g.point >= n) {
    out += g.digits;
    if (g.digits != "0") out.append(static_cast<size_t>(g.point - n), '0');
    if (keep_point) out += ".0";
    return out;
  }
  out.append(g.digits, 0, static_cast<size_t>(g.point));
  out.push_back('.');
  out.append(g.digits, static_cast<size_t>(g.point), std::string::npos);
  return out;
}

std::string exponential(const Digits& g) {
  std::string out;
  if (g.negative) out.push_back('-');
  out.push_back(g.digits[0]);
  if (g.digits.size() > 1) {
    out.push_back('.');
    out.append(g.digits, 1, std::string::npos);
  }
  const int e = g.point - 1;
  out.push_back('e');
  out.push_back(e < 0 ? '-' : '+');
  out += std::to_string(std::abs(e));
  return out;
}

std::string non_finite(double d) {
  if (std::isnan(d)) return "NaN";
  return d < 0 ? "-inf" : "inf";
}

}  // namespace

std::string json_double(double d) {
  if (!std::isfinite(d)) return "null";
  Digits g = shortest_digits(d);
  const int e = g.point - 1;
  if (e >= -5 && e <= 15) return positional(g, true);
  return exponential(g);
}

std::string float_description(double d) {
  if (!std::isfinite(d)) return non_finite(d);
  return json_double(d);
}

std::string fixed(double d, int decimals) {
  if (!std::isfinite(d)) return non_finite(d);
  // to_chars with a precision is exact: it rounds the binary value itself, ties to even,
  // and keeps the sign of negative zero and of negatives that round to zero.
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, decimals);
  return std::string(buf, res.ptr);
}

std::string plain(double d) {
  if (!std::isfinite(d)) return non_finite(d);
  return positional(shortest_digits(d), false);
}

}  // namespace morvale::numbers
