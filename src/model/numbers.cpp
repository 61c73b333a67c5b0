#include "model/numbers.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace morvale::numbers {
namespace {

// A finite double split into its shortest round-trip digits: value = 0.d1d2d3... * 10^(point).
// `point` is where the decimal point goes relative to the digit string: 1 means after the
// first digit. Kept in fixed buffers: the writers format every double through here.
struct Digits {
  bool negative = false;
  char digits[24];  // no trailing zeros; "0" for zero
  int count = 0;
  int point = 1;
};

Digits shortest_digits(double d) {
  char buf[48];
  // Scientific form with no precision gives the shortest digits that read back to d.
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  const char* p = buf;
  Digits out;
  if (*p == '-') {
    out.negative = true;
    ++p;
  }
  for (; *p != 'e'; ++p) {
    if (*p != '.') out.digits[out.count++] = *p;
  }
  ++p;
  const bool negative_exponent = *p == '-';
  int exponent = 0;
  for (++p; p < res.ptr; ++p) exponent = exponent * 10 + (*p - '0');
  while (out.count > 1 && out.digits[out.count - 1] == '0') --out.count;
  out.point = (negative_exponent ? -exponent : exponent) + 1;
  return out;
}

// Positional layout of the digits; `keep_point` writes ".0" for whole numbers.
void append_positional(std::string& out, const Digits& g, bool keep_point) {
  if (g.negative) out.push_back('-');
  const int n = g.count;
  if (g.point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-g.point), '0');
    out.append(g.digits, static_cast<size_t>(n));
  } else if (g.point >= n) {
    out.append(g.digits, static_cast<size_t>(n));
    if (!(n == 1 && g.digits[0] == '0')) out.append(static_cast<size_t>(g.point - n), '0');
    if (keep_point) out += ".0";
  } else {
    out.append(g.digits, static_cast<size_t>(g.point));
    out.push_back('.');
    out.append(g.digits + g.point, static_cast<size_t>(n - g.point));
  }
}

void append_exponential(std::string& out, const Digits& g) {
  if (g.negative) out.push_back('-');
  out.push_back(g.digits[0]);
  if (g.count > 1) {
    out.push_back('.');
    out.append(g.digits + 1, static_cast<size_t>(g.count - 1));
  }
  const int e = g.point - 1;
  out.push_back('e');
  out.push_back(e < 0 ? '-' : '+');
  char buf[8];
  auto r = std::to_chars(buf, buf + sizeof buf, std::abs(e));
  out.append(buf, r.ptr);
}

std::string non_finite(double d) {
  if (std::isnan(d)) return "NaN";
  return d < 0 ? "-inf" : "inf";
}

}  // namespace

void append_json_double(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  Digits g = shortest_digits(d);
  const int e = g.point - 1;
  if (e >= -5 && e <= 15) {
    append_positional(out, g, true);
  } else {
    append_exponential(out, g);
  }
}

std::string json_double(double d) {
  std::string out;
  append_json_double(out, d);
  return out;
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
  std::string out;
  append_positional(out, shortest_digits(d), false);
  return out;
}

}  // namespace morvale::numbers
