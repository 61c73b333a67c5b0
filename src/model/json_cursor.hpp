#pragma once
// Internal to the JSON module: the byte-level pull reader shared by `json::parse` and the record
// readers from text. It reads one token at a time in document order and builds every error text
// with the position where reading stopped, so that whoever drives it (the value builder or a
// record's field table) reports the first failure of the document.
//
// Positions: lines and columns count from 1; columns count bytes and only LF starts a line.
// `error` reports the last byte consumed, `peek_error` the byte about to be looked at (the last
// byte of the text at its end); an empty text reports column 0.
// Thread safety: one cursor per thread; it only reads the text it was given.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/result.hpp"

namespace morvale::json::detail {

// Containers may nest this deep; one more fails with "recursion limit exceeded".
inline constexpr int max_depth = 128;

// A number as read from text: integers keep their exact 64-bit value.
struct Number {
  enum class Kind { unsigned_integer, negative_integer, floating } kind = Kind::unsigned_integer;
  std::uint64_t u = 0;
  std::int64_t i = 0;
  double f = 0;
};

// "integer `5`", "floating point `1.5`", as in the invalid-type and invalid-value texts.
std::string describe(const Number& n);
// `string "..."` with quotation marks, backslashes and control characters escaped.
std::string describe_string(std::string_view s);

class Cursor {
 public:
  explicit Cursor(std::string_view text)
      : p_(text.data()), begin_(text.data()), end_(text.data() + text.size()) {}

  // Skips space, tab, LF and CR; returns the next byte without taking it, or -1 at the end.
  int skip_ws() {
    while (p_ < end_) {
      unsigned char c = static_cast<unsigned char>(*p_);
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') return c;
      ++p_;
    }
    return -1;
  }
  int peek() const { return p_ < end_ ? static_cast<unsigned char>(*p_) : -1; }
  void eat() { ++p_; }
  int next() { return p_ < end_ ? static_cast<unsigned char>(*p_++) : -1; }

  Error error(std::string_view message) const;       // at the last byte consumed
  Error peek_error(std::string_view message) const;  // at the byte about to be read

  // Lone escaped surrogates read as U+FFFD instead of failing (json::LoneSurrogates::replace).
  void replace_lone_surrogates(bool on) { replace_lone_ = on; }

  // Depth bookkeeping for `[` and `{`; `enter` fails at the bracket without taking it.
  Status enter();
  void leave() { --depth_; }

  // Inside a list, before the item (the first when `first`): false at the closing bracket, which
  // is not taken; true with the comma taken and white space skipped.
  Result<bool> next_item(bool first);
  // Inside an object, before the member (the first when `first`): false at the closing brace,
  // which is not taken; true with the member's key read into `key` (cleared first).
  Result<bool> next_key(bool first, std::string& key);
  // Takes the colon after a key.
  Status colon();

  // The opening quotation mark has been taken; appends the decoded text to `out`.
  Status parse_string(std::string& out);
  Status ignore_string();
  // The first letter has been taken; checks the rest of null, true or false.
  Status parse_ident(std::string_view rest);
  // Reads a number; the minus sign, when `positive` is false, has already been taken.
  Result<Number> parse_number(bool positive);
  // Skips one well-formed value of any depth without recursing on the C++ stack.
  Status ignore_value();
  // Reads the scalar at the cursor to describe it for an invalid-type error: "null",
  // "boolean `true`", "integer `1`", "floating point `1.5`", a string, or "sequence"/"map"
  // for `[`/`{`, which are not taken. A malformed token yields its syntax error instead
  // (`is_error`, with `text` the finished error text).
  struct Described {
    bool is_error;
    std::string text;
  };
  Described describe_next();

 private:
  struct Pos {
    std::size_t line;
    std::size_t column;
  };
  Pos position_of(const char* at) const;
  Error at(const char* where, std::string_view message) const;

  Status parse_escape(std::string& out);
  Status parse_unicode_escape(std::string& out);
  Result<std::uint16_t> hex_escape();
  bool take_trailing_surrogate(std::uint32_t& out);
  Result<double> long_integer(const char* start, bool positive);
  Result<double> decimal(const char* start, bool positive, bool nonzero);
  Result<double> exponent(const char* start, bool positive, bool nonzero);
  Result<double> to_double(const char* start, bool positive);
  Status ignore_integer();
  Status ignore_fraction_and_exponent();
  Status ignore_escape();
  Status ignore_container_end(std::string& stack, bool accept_comma, bool& done);

  const char* p_;
  const char* begin_;
  const char* end_;
  int depth_ = 0;
  bool replace_lone_ = false;
};

}  // namespace morvale::json::detail
