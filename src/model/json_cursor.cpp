/*
 * Reads JSON text for the pull Cursor: container steps (next_item, next_key, colon), strings with
 * their escapes, the literals null, true and false, and numbers. Every failure becomes an Error
 * whose text ends with a line and column, found by rescanning from the start of the text. Numbers
 * stay exact 64-bit integers while they fit; otherwise from_chars reads the whole token span as a
 * double, and a result out of range becomes either an error or a signed zero. The caller takes the
 * opening quote, first letter or minus sign before calling the matching reader, and pairs each
 * enter with a leave. Descriptions of rejected numbers and strings for error texts are built here
 * too.
 */
#include "model/json_cursor.hpp"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <limits>

#include "model/numbers.hpp"
#include "model/utf8.hpp"

namespace morvale::json::detail {
namespace {

// Shared message texts, so the string, escape and number readers all report an unexpected end of
// text in the same words.
constexpr const char* k_eof_value = "EOF while parsing a value";
constexpr const char* k_eof_string = "EOF while parsing a string";
constexpr const char* k_invalid_number = "invalid number";

// Takes an int so that the -1 that peek and next return at the end of the text is simply not a
// digit.
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

// Gives the value of one hex digit in either case, or -1 for any other byte, which callers treat
// as a bad escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

struct CodeRange {
  std::uint32_t first;
  std::uint32_t last;
};

// Characters a debug rendering spells as \u{..}, so the user sees what a rejected text really
// holds: controls, format and private-use characters, unassigned code points, separators,
// spaces other than U+0020, and marks that join the character before them.
constexpr CodeRange spelled_out[] = {
#include "model/unicode_escapes.inc"
};

// Binary search over spelled_out, which must be sorted by first and must not overlap. upper_bound
// finds the first range that starts above c. c is listed only if a range comes before that one and
// ends at or after c.
bool shown_as_code(std::uint32_t c) {
  auto it = std::upper_bound(std::begin(spelled_out), std::end(spelled_out), c,
                             [](std::uint32_t v, const CodeRange& r) { return v < r.first; });
  return it != std::begin(spelled_out) && c <= std::prev(it)->last;
}

}  // namespace

// Integers print their exact 64-bit value. The floating case leaves the switch and shares the
// final return, so 700.0 reads "floating point `700.0`".
std::string describe(const Number& n) {
  switch (n.kind) {
    case Number::Kind::unsigned_integer:
      return "integer `" + std::to_string(n.u) + "`";
    case Number::Kind::negative_integer:
      return "integer `" + std::to_string(n.i) + "`";
    case Number::Kind::floating:
      break;
  }
  return "floating point `" + numbers::float_description(n.f) + "`";
}

std::string describe_string(std::string_view s) {
  std::string out = "string \"";
  size_t i = 0;
  while (i < s.size()) {
    std::uint32_t c = utf8::next(s, i);
    switch (c) {
      case 0:
        out += "\\0";
        continue;
      case '\t':
        out += "\\t";
        continue;
      case '\r':
        out += "\\r";
        continue;
      case '\n':
        out += "\\n";
        continue;
      case '\\':
        out += "\\\\";
        continue;
      case '"':
        out += "\\\"";
        continue;
      default:
        break;
    }
    if (shown_as_code(c)) {
      char buf[16];
      // to_chars in base 16 writes lowercase digits with no leading zeros, and 16 bytes hold any
      // 32-bit value.
      auto r = std::to_chars(buf, buf + sizeof buf, c, 16);
      out += "\\u{";
      out.append(buf, r.ptr);
      out += "}";
    } else {
      utf8::append(out, c);
    }
  }
  out += "\"";
  return out;
}

Cursor::Pos Cursor::position_of(const char* where) const {
  // Lines count from 1, and the column is the byte offset from just after the last LF before
  // where.
  Pos pos{1, 0};
  const char* line_start = begin_;
  for (const char* q = begin_; q < where; ++q) {
    if (*q == '\n') {
      ++pos.line;
      line_start = q + 1;
    }
  }
  // error passes the pointer one past the byte it consumed, so this offset is that byte's 1-based
  // column. In "ab", after taking 'a', where is begin+1 and the column is 1.
  pos.column = static_cast<size_t>(where - line_start);
  return pos;
}

// Rescans from begin_ on every call, so the cost grows with the offset, but this runs only when an
// error is built.
Error Cursor::at(const char* where, std::string_view message) const {
  Pos pos = position_of(where);
  std::string text(message);
  text += " at line " + std::to_string(pos.line) + " column " + std::to_string(pos.column);
  return fail(std::move(text));
}

Error Cursor::error(std::string_view message) const {
  return at(p_, message);
}

Error Cursor::peek_error(std::string_view message) const {
  // Points one past the next byte so that byte gets its 1-based column. At the end the pointer is
  // clamped to end_, which names the last byte; an empty text gives column 0.
  return at(std::min(p_ + 1, end_), message);
}

Status Cursor::enter() {
  // depth_ counts open containers across nested calls. With max_depth at 128, the 129th nested
  // bracket fails here before it is taken, and every successful enter needs a matching leave.
  if (depth_ >= max_depth) return peek_error("recursion limit exceeded");
  ++depth_;
  return success();
}

// For the first item, any byte other than `]` starts the item, so no comma is expected. After that
// a comma must come; a `]` right after it is a trailing comma ("[1,]"), and the end of text is an
// unfinished value.
Result<bool> Cursor::next_item(bool first) {
  int c = skip_ws();
  if (c < 0) return peek_error("EOF while parsing a list");
  if (c == ']') return false;
  if (first) return true;
  if (c != ',') return peek_error("expected `,` or `]`");
  eat();
  c = skip_ws();
  if (c == ']') return peek_error("trailing comma");
  if (c < 0) return peek_error(k_eof_value);
  return true;
}

Result<bool> Cursor::next_key(bool first, std::string& key) {
  int c = skip_ws();
  if (c == '}') return false;
  // A comma is valid only between members. Before the first member a comma falls through to "key
  // must be a string", as in "{,}".
  if (c == ',' && !first) {
    eat();
    c = skip_ws();
  } else if (c < 0) {
    return peek_error("EOF while parsing an object");
  } else if (!first) {
    return peek_error("expected `,` or `}`");
  }
  // After a comma, `}` means a trailing comma, as in {"a":1,}.
  if (c == '}') return peek_error("trailing comma");
  if (c < 0) return peek_error(k_eof_value);
  if (c != '"') return peek_error("key must be a string");
  // The quote is taken here because parse_string starts right after it.
  eat();
  key.clear();
  if (auto st = parse_string(key); !st) return std::move(st).take_error();
  return true;
}

Status Cursor::colon() {
  int c = skip_ws();
  if (c == ':') {
    eat();
    return success();
  }
  // The error points at the byte that should have been the colon.
  return peek_error(c < 0 ? "EOF while parsing an object" : "expected `:`");
}

// The inner loop finds the longest run of plain bytes and appends it at once, stopping at a quote,
// a backslash or a byte below 0x20. base marks where this string starts in out, so the final UTF-8
// check covers only the new text, including what escapes produced.
Status Cursor::parse_string(std::string& out) {
  const size_t base = out.size();
  bool high = false;
  for (;;) {
    const char* q = p_;
    while (q < end_) {
      unsigned char c = static_cast<unsigned char>(*q);
      if (c == '"' || c == '\\' || c < 0x20) break;
      // A raw byte of 0x80 or above is the only reason to validate, so pure ASCII strings skip the
      // UTF-8 check.
      high |= c >= 0x80;
      ++q;
    }
    out.append(p_, q);
    p_ = q;
    if (p_ == end_) return error(k_eof_string);
    // The byte is taken before it is tested, so error reports the closing quote, control byte or
    // backslash itself.
    char c = *p_++;
    if (c == '"') break;
    if (c != '\\') return error("control character (\\u0000-\\u001F) found while parsing a string");
    if (auto st = parse_escape(out); !st) return st;
  }
  // Validation runs after the closing quote has been taken, so invalid UTF-8 is reported at the
  // end of the string, not at the bad byte.
  if (high && !utf8::is_valid(std::string_view(out).substr(base)))
    return error("invalid unicode code point");
  return success();
}

Status Cursor::parse_escape(std::string& out) {
  // next takes the letter after the backslash, so errors point at that letter; a u hands over to
  // the four-digit reader.
  switch (next()) {
    case -1:
      return error(k_eof_string);
    case '"':
      out.push_back('"');
      break;
    case '\\':
      out.push_back('\\');
      break;
    case '/':
      out.push_back('/');
      break;
    case 'b':
      out.push_back('\b');
      break;
    case 'f':
      out.push_back('\f');
      break;
    case 'n':
      out.push_back('\n');
      break;
    case 'r':
      out.push_back('\r');
      break;
    case 't':
      out.push_back('\t');
      break;
    case 'u':
      return parse_unicode_escape(out);
    default:
      return error("invalid escape");
  }
  return success();
}

Result<std::uint16_t> Cursor::hex_escape() {
  // With fewer than four bytes left the cursor moves to the end, so the error names the last byte
  // of the text.
  if (end_ - p_ < 4) {
    p_ = end_;
    return error(k_eof_string);
  }
  // Stops at the first byte that is not a hex digit, so the error points at that byte.
  int value = 0;
  for (int k = 0; k < 4; ++k) {
    int h = hex_value(*p_++);
    if (h < 0) return error("invalid escape");
    value = value * 16 + h;
  }
  // Four hex digits give at most 0xFFFF, so this cast is exact.
  return static_cast<std::uint16_t>(value);
}

// Takes "\uDC00".."\uDFFF" when it comes next; leaves anything else for the caller to read.
bool Cursor::take_trailing_surrogate(std::uint32_t& out) {
  if (end_ - p_ < 6 || p_[0] != '\\' || p_[1] != 'u') return false;
  std::uint32_t value = 0;
  for (int k = 2; k < 6; ++k) {
    int h = hex_value(p_[k]);
    if (h < 0) return false;
    value = value * 16 + static_cast<std::uint32_t>(h);
  }
  if (value < 0xDC00 || value > 0xDFFF) return false;
  p_ += 6;
  out = value;
  return true;
}

Status Cursor::parse_unicode_escape(std::string& out) {
  auto first = hex_escape();
  if (!first) return std::move(first).take_error();
  std::uint32_t n = *first;
  const bool leading = n >= 0xD800 && n <= 0xDBFF;
  if (!leading && (n < 0xDC00 || n > 0xDFFF)) {
    utf8::append(out, n);
    return success();
  }
  // In replace mode every unpaired surrogate, leading or trailing, becomes U+FFFD, and this path
  // never fails.
  if (replace_lone_) {
    // Whatever follows an unpaired leading surrogate is read on its own, so in
    // "\ud800\ud800\udc00" the second and third still make one character.
    std::uint32_t trailing = 0;
    if (leading && take_trailing_surrogate(trailing)) {
      utf8::append(out, (((n - 0xD800) << 10) | (trailing - 0xDC00)) + 0x10000);
    } else {
      utf8::append(out, 0xFFFD);
    }
    return success();
  }
  // In strict mode a trailing surrogate with no leading one before it fails here.
  if (!leading) return error("lone leading surrogate in hex escape");
  // A leading surrogate must be followed by an escaped trailing one.
  for (char expected : {'\\', 'u'}) {
    // The next two bytes must be exactly a backslash and a u. Each is taken before the test, so
    // the error points at the byte that differs.
    int c = peek();
    if (c < 0) return error(k_eof_string);
    eat();
    if (c != expected) return error("unexpected end of hex escape");
  }
  auto second = hex_escape();
  if (!second) return std::move(second).take_error();
  std::uint32_t n2 = *second;
  // A second escape outside DC00..DFFF fails; it is not kept as a separate character.
  if (n2 < 0xDC00 || n2 > 0xDFFF) return error("lone leading surrogate in hex escape");
  utf8::append(out, (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
  return success();
}

// next takes each byte, so a mismatch reports the wrong byte itself. For "nul", rest is "ull": u
// and l match, then the end of text gives the EOF error.
Status Cursor::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    int c = next();
    if (c < 0) return error(k_eof_value);
    if (c != static_cast<unsigned char>(expected)) return error("expected ident");
  }
  return success();
}

Result<Number> Cursor::parse_number(bool positive) {
  // start includes the minus sign, which was already taken, so from_chars later sees the whole
  // token.
  const char* start = positive ? p_ : p_ - 1;
  int c = next();
  if (c < 0) return error(k_eof_value);
  if (!is_digit(c)) return error(k_invalid_number);
  std::uint64_t significand = static_cast<std::uint64_t>(c - '0');
  // A leading zero may not be followed by another digit: "01" fails at the 1. Otherwise the
  // integer part ends right after the zero.
  if (c == '0') {
    if (is_digit(peek())) return peek_error(k_invalid_number);
  } else {
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    while (is_digit(peek())) {
      std::uint64_t digit = static_cast<std::uint64_t>(peek() - '0');
      // Checks that significand*10+digit fits in 64 bits before computing it. For
      // 18446744073709551616, after ...161 the final 6 fails because (max-6)/10 is ...160, so the
      // number goes to long_integer as a double. 18446744073709551615 still fits.
      if (significand > (max - digit) / 10) {
        auto f = long_integer(start, positive);
        if (!f) return std::move(f).take_error();
        return Number{Number::Kind::floating, 0, 0, *f};
      }
      eat();
      significand = significand * 10 + digit;
    }
  }
  // Records whether any digit so far was nonzero; exponent needs this to choose between an
  // overflow error and zero.
  const bool nonzero = significand != 0;
  if (peek() == '.' || peek() == 'e' || peek() == 'E') {
    auto f = peek() == '.' ? decimal(start, positive, nonzero) : exponent(start, positive, nonzero);
    if (!f) return std::move(f).take_error();
    return Number{Number::Kind::floating, 0, 0, *f};
  }
  if (positive) return Number{Number::Kind::unsigned_integer, significand, 0, 0};
  // "-0" and negatives below the 64-bit range are kept as doubles.
  if (significand == 0 || significand > (std::uint64_t{1} << 63)) {
    // "-0" must stay a double to keep its sign. 2^63 itself still fits, as INT64_MIN below.
    return Number{Number::Kind::floating, 0, 0, -static_cast<double>(significand)};
  }
  // 0 - significand wraps in unsigned arithmetic. For 2^63 the conversion gives
  // -9223372036854775808; smaller values give their exact negatives.
  return Number{Number::Kind::negative_integer, 0, static_cast<std::int64_t>(0 - significand), 0};
}

// Entered with the digits read so far already taken. It takes the rest of the integer part and
// goes on into a fraction or exponent; the whole token is then read from start as a double.
Result<double> Cursor::long_integer(const char* start, bool positive) {
  while (is_digit(peek())) eat();
  if (peek() == '.') return decimal(start, positive, true);
  if (peek() == 'e' || peek() == 'E') return exponent(start, positive, true);
  return to_double(start, positive);
}

Result<double> Cursor::decimal(const char* start, bool positive, bool nonzero) {
  eat();
  bool any = false;
  while (is_digit(peek())) {
    nonzero |= peek() != '0';
    any = true;
    eat();
  }
  // "1." and "1.e5" both fail at the byte after the point.
  if (!any) return peek_error(peek() < 0 ? k_eof_value : k_invalid_number);
  if (peek() == 'e' || peek() == 'E') return exponent(start, positive, nonzero);
  return to_double(start, positive);
}

Result<double> Cursor::exponent(const char* start, bool positive, bool nonzero) {
  eat();
  bool positive_exp = true;
  // next takes the sign, so positive_exp is false only for '-'.
  if (peek() == '+' || peek() == '-') positive_exp = next() == '+';
  int c = next();
  if (c < 0) return error(k_eof_value);
  if (!is_digit(c)) return error(k_invalid_number);
  std::int32_t exp = c - '0';
  constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
  while (is_digit(peek())) {
    int digit = next() - '0';
    if (exp > (max - digit) / 10) {
      // An exponent beyond 32 bits: infinity is an error, anything tending to zero is zero.
      if (nonzero && positive_exp) return error("number out of range");
      while (is_digit(peek())) eat();
      // Returns zero with the number's sign. With an all-zero mantissa even a huge positive
      // exponent ends here, so "0e99999999999" reads as 0.
      return positive ? 0.0 : -0.0;
    }
    exp = exp * 10 + digit;
  }
  // An exponent that fits in 32 bits can still exceed the range of a double; to_double handles
  // that case.
  return to_double(start, positive);
}

// from_chars reads the whole token, minus sign included, from start to p_. Any result other than
// out of range is returned as it is.
Result<double> Cursor::to_double(const char* start, bool positive) {
  double value = 0;
  auto res = std::from_chars(start, p_, value);
  if (res.ec != std::errc::result_out_of_range) return value;
  // Out of range: overflow is an error, underflow reads as zero. Decide by the decimal
  // magnitude: digits before the first significant one plus the exponent.
  std::string_view s(start, static_cast<size_t>(p_ - start));
  if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  size_t e = s.find_first_of("eE");
  std::string_view mantissa = s.substr(0, e);
  long long exp10 = 0;
  if (e != std::string_view::npos) {
    std::string_view t = s.substr(e + 1);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    // The exponent text already fit in 32 bits in exponent, so this read succeeds.
    std::from_chars(t.data(), t.data() + t.size(), exp10);
  }
  size_t point = mantissa.find('.');
  size_t int_len = point == std::string_view::npos ? mantissa.size() : point;
  // magnitude places the value between 0.1 and 1 times 10^(magnitude+exp10). "123.4e400" gives
  // int_len 3, first 0 and magnitude 3; the sum 403 is above 0, so it overflows. "0.00012e-400"
  // gives int_len 1, first 5 and magnitude -3, so it reads as zero.
  size_t first = mantissa.find_first_of("123456789");
  long long magnitude = first < int_len ? static_cast<long long>(int_len - first)
                                        : -static_cast<long long>(first - int_len - 1);
  if (magnitude + exp10 > 0) return error("number out of range");
  return positive ? 0.0 : -0.0;
}

}  // namespace morvale::json::detail
