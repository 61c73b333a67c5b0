#pragma once
// Number layouts shared by the whole program. All are built on std::to_chars and never depend
// on the locale.

#include <string>

namespace morvale::numbers {

// The writers' double: shortest round-trip digits; plain notation for decimal exponents -5..15
// with at least one digit after the point (0.0, 12.5, 0.00001), else 1e+16, 1.5e-7, 1e-6.
// NaN and infinities give "null".
std::string json_double(double d);
// The same, appended to `out` without a temporary (the writers' hot path).
void append_json_double(std::string& out, double d);

// The "floating point `{}`" description of a rejected number: shortest digits, integral values
// keeping ".0" (700.0, 1.5, 1e+21).
std::string float_description(double d);

// Fixed decimals (1..3 digits): the nearest such decimal to the exact binary value, exact ties
// to the even digit, "-" before every negative value including negative zero, never an exponent.
std::string fixed(double d, int decimals);

// Shortest positional text: no exponent, no trailing zeros, no point when whole
// (1, 0.7, 0.05, 6.199999999999999).
std::string plain(double d);

}  // namespace morvale::numbers
