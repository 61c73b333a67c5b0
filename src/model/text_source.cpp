// The record source over text. Each operation follows the byte-level reader's rules for where
// an error is reported: a value of the wrong type is read to its end first (so the position is
// after it), a bracket is not taken, and errors of the record logic are placed after the
// closing bracket has been looked for.

#include <limits>

#include "model/record_source.hpp"

namespace morvale::detail {
namespace {

using json::detail::Number;

// The error for input that ends where a value should begin.
constexpr const char* k_eof_value = "EOF while parsing a value";

// A JSON number begins with a minus or a digit; a leading '+' or '.' is treated as another type of
// value.
bool starts_number(int c) {
  return c == '-' || (c >= '0' && c <= '9');
}

}  // namespace

// describe_next reads the offending value to its end, so the error position lands after it; if
// that value is itself malformed, its own error is returned in place of the type mismatch.
Error TextSource::invalid_type(std::string_view expected) {
  auto d = c_.describe_next();
  if (d.is_error) return fail(std::move(d.text));
  return c_.error("invalid type: " + d.text + ", expected " + std::string(expected));
}

// The opening quote is eaten here and parse_string reads the rest; out is cleared first so it
// never keeps text from an earlier value.
Status TextSource::string(std::string& out) {
  int c = c_.skip_ws();
  if (c < 0) return c_.peek_error(k_eof_value);
  if (c != '"') return invalid_type("a string");
  c_.eat();
  out.clear();
  return c_.parse_string(out);
}

// The first letter picks the value, and parse_ident then demands the remaining letters, so only
// the exact words true and false are accepted.
Status TextSource::boolean(bool& out) {
  int c = c_.skip_ws();
  if (c < 0) return c_.peek_error(k_eof_value);
  if (c != 't' && c != 'f') return invalid_type("a boolean");
  c_.eat();
  out = c == 't';
  return c_.parse_ident(out ? "rue" : "alse");
}

// A leading minus is eaten here, and parse_number learns the sign from its argument, which is true
// for a number without a minus.
Result<Number> TextSource::number(std::string_view expected) {
  int c = c_.skip_ws();
  if (c < 0) return c_.peek_error(k_eof_value);
  if (!starts_number(c)) return invalid_type(expected);
  if (c == '-') c_.eat();
  return c_.parse_number(c != '-');
}

// A float is a type error, while a negative value or one above max is a value error; reading 70000
// as u16 (max 65535) gives "invalid value", and 1.5 gives "invalid type", both placed after the
// number.
Status TextSource::integer(std::uint64_t max, std::string_view type, std::uint64_t& out) {
  auto n = number(type);
  if (!n) return std::move(n).take_error();
  const std::string expected = ", expected " + std::string(type);
  if (n->kind == Number::Kind::floating)
    return c_.error("invalid type: " + describe(*n) + expected);
  if (n->kind == Number::Kind::negative_integer || n->u > max) {
    return c_.error("invalid value: " + describe(*n) + expected);
  }
  out = n->u;
  return success();
}

// The narrowing cast is done only after integer has checked the range.
Status TextSource::u32(std::uint32_t& out) {
  std::uint64_t v = 0;
  if (auto st = integer(std::numeric_limits<std::uint32_t>::max(), "u32", v); !st) return st;
  out = static_cast<std::uint32_t>(v);
  return success();
}

Status TextSource::u16(std::uint16_t& out) {
  std::uint64_t v = 0;
  if (auto st = integer(std::numeric_limits<std::uint16_t>::max(), "u16", v); !st) return st;
  out = static_cast<std::uint16_t>(v);
  return success();
}

// All three kinds of number are accepted; an integer above 2^53 may lose precision when it is
// converted to double.
Status TextSource::f64(double& out) {
  auto n = number("f64");
  if (!n) return std::move(n).take_error();
  switch (n->kind) {
    case Number::Kind::unsigned_integer:
      out = static_cast<double>(n->u);
      break;
    case Number::Kind::negative_integer:
      out = static_cast<double>(n->i);
      break;
    case Number::Kind::floating:
      out = n->f;
      break;
  }
  return success();
}

// Returns false without consuming anything when the next byte is not 'n'; after an 'n', anything
// other than "ull" is an error.
Result<bool> TextSource::null() {
  if (c_.skip_ws() != 'n') return false;
  c_.eat();
  if (auto st = c_.parse_ident("ull"); !st) return std::move(st).take_error();
  return true;
}

// The name is read into key_, and index is its position in names; an unknown name is reported
// after the whole string has been read.
Status TextSource::variant_name(std::span<const std::string_view> names, std::size_t& index) {
  int c = c_.skip_ws();
  if (c < 0) return c_.peek_error(k_eof_value);
  if (c != '"') return invalid_type("variant identifier");
  c_.eat();
  if (auto st = c_.parse_string(key_); !st) return st;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == key_) {
      index = i;
      return success();
    }
  }
  return c_.error(unknown_variant(key_, names));
}

// A name in a string, or an object whose one key is the name and whose value is null.
Status TextSource::enumeration(std::span<const std::string_view> names, std::size_t& index) {
  // key_ is cleared first so that an error before any name is read never leaves an earlier key in
  // it.
  key_.clear();
  int c = c_.skip_ws();
  if (c < 0) return c_.peek_error(k_eof_value);
  if (c == '"') return variant_name(names, index);
  if (c != '{') return c_.peek_error("expected value");
  // enter runs before the brace is eaten, so a failure there is reported at the brace.
  if (auto st = c_.enter(); !st) return st;
  c_.eat();
  if (auto st = variant_name(names, index); !st) return st;
  if (auto st = enter_member(); !st) return st;
  auto is_null = null();
  if (!is_null) return std::move(is_null).take_error();
  // A unit variant takes only null; at end of input the EOF error is reported in place of the type
  // error.
  if (!*is_null) {
    if (c_.skip_ws() < 0) return c_.peek_error(k_eof_value);
    return invalid_type("unit variant");
  }
  c = c_.skip_ws();
  // After the null only '}' may follow, so a second key or a comma is reported as "expected
  // value".
  if (c != '}') return c_.error(c < 0 ? "EOF while parsing an object" : "expected value");
  c_.eat();
  c_.leave();
  return success();
}

// Pushes true onto first_, the flag that the current container has not yet yielded an item; every
// open needs a matching end_sequence or end_object to pop it.
Status TextSource::open() {
  if (auto st = c_.enter(); !st) return st;
  c_.eat();
  first_.push_back(true);
  return success();
}

Status TextSource::open_sequence() {
  int c = c_.skip_ws();
  if (c < 0) return c_.peek_error(k_eof_value);
  if (c != '[') return invalid_type("a sequence");
  return open();
}

// Once an item has been found, the flag is cleared so that the next call expects a comma before
// the next item.
Result<bool> TextSource::next_element() {
  auto more = c_.next_item(first_.back());
  if (more && *more) first_.back() = false;
  return more;
}

// The stack is popped and left before the bracket is checked, so it shrinks even when an error
// follows; for example, ", ]" is reported as "trailing comma".
Status TextSource::end_sequence() {
  first_.pop_back();
  c_.leave();
  int c = c_.skip_ws();
  if (c == ']') {
    c_.eat();
    return success();
  }
  if (c < 0) return c_.peek_error("EOF while parsing a list");
  if (c == ',') {
    c_.eat();
    return c_.peek_error(c_.skip_ws() == ']' ? "trailing comma" : "trailing characters");
  }
  return c_.peek_error("trailing characters");
}

Status TextSource::close_sequence() {
  return end_sequence();
}

// A record may come as an array (positional) or an object (keyed); the form returned tells
// close_record which closer to expect.
Result<Form> TextSource::open_record(std::string_view expected) {
  int c = c_.skip_ws();
  if (c < 0) return c_.peek_error(k_eof_value);
  if (c != '[' && c != '{') return invalid_type(expected);
  if (auto st = open(); !st) return std::move(st).take_error();
  return c == '[' ? Form::array : Form::object;
}

// key is a view into key_ and stays valid only until the next key or variant name is read.
Result<bool> TextSource::next_key(std::string_view& key) {
  auto more = c_.next_key(first_.back(), key_);
  if (!more || !*more) return more;
  first_.back() = false;
  key = key_;
  return true;
}

Status TextSource::enter_member() {
  return c_.colon();
}

Status TextSource::skip_member() {
  if (auto st = enter_member(); !st) return st;
  return c_.ignore_value();
}

// Reads and discards the remaining elements and returns how many there were; for example, if two
// of [1,2,3,4] have already been read, it returns 2.
Result<std::size_t> TextSource::skip_rest() {
  std::size_t extra = 0;
  for (;;) {
    auto more = next_element();
    if (!more) return std::move(more).take_error();
    if (!*more) return extra;
    if (auto st = c_.ignore_value(); !st) return std::move(st).take_error();
    ++extra;
  }
}

// A comma before the closing brace is reported as "trailing comma", and any other byte as
// "trailing characters".
Status TextSource::end_object() {
  first_.pop_back();
  c_.leave();
  int c = c_.skip_ws();
  if (c == '}') {
    c_.eat();
    return success();
  }
  if (c < 0) return c_.peek_error("EOF while parsing an object");
  return c_.peek_error(c == ',' ? "trailing comma" : "trailing characters");
}

// The closer always runs, and own_error, when given, replaces any error from the closer.
Status TextSource::close_record(Form form, std::optional<std::string> own_error) {
  Status end = form == Form::array ? end_sequence() : end_object();
  if (own_error) return c_.error(*own_error);
  return end;
}

// After the top-level value only whitespace may follow.
Status TextSource::finish() {
  if (c_.skip_ws() >= 0) return c_.peek_error("trailing characters");
  return success();
}

}  // namespace morvale::detail
