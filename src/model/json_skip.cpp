// Skipping values nobody reads (unknown keys) and describing rejected ones. Skipping keeps its
// open brackets in a small explicit stack, so even a value nested a million deep costs no C++
// stack; the depth limit still applies, counted from the document's root.

#include "model/json_cursor.hpp"

namespace morvale::json::detail {
namespace {

// Takes an int so that the -1 returned at the end of the text is not a digit.
bool is_digit(int c) {
  return c >= '0' && c <= '9';
}

}  // namespace

Status Cursor::ignore_escape() {
  switch (next()) {
    case -1:
      return error("EOF while parsing a string");
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
      return success();
    case 'u': {
      auto h = hex_escape();
      if (!h) return std::move(h).take_error();
      return success();
    }
    default:
      return error("invalid escape");
  }
}

// Uses the same scan as parse_string with no output. The closing quote is taken only on success,
// and raw bytes are not checked as UTF-8.
Status Cursor::ignore_string() {
  for (;;) {
    while (p_ < end_) {
      unsigned char c = static_cast<unsigned char>(*p_);
      if (c == '"' || c == '\\' || c < 0x20) break;
      ++p_;
    }
    if (p_ == end_) return error("EOF while parsing a string");
    char c = *p_;
    if (c == '"') {
      ++p_;
      return success();
    }
    if (c != '\\') return error("control character (\\u0000-\\u001F) found while parsing a string");
    ++p_;
    if (auto st = ignore_escape(); !st) return st;
  }
}

// Entered at the first digit, or after a minus that was already taken. The leading-zero rule
// matches parse_number, but nothing is converted, so no number is too large to skip.
Status Cursor::ignore_integer() {
  int c = next();
  if (c == '0') {
    if (is_digit(peek())) return peek_error("invalid number");
  } else if (c >= '1' && c <= '9') {
    while (is_digit(peek())) eat();
  } else {
    return error("invalid number");
  }
  return ignore_fraction_and_exponent();
}

Status Cursor::ignore_fraction_and_exponent() {
  if (peek() == '.') {
    eat();
    bool any = false;
    while (is_digit(peek())) {
      eat();
      any = true;
    }
    if (!any) return peek_error("invalid number");
  }
  if (peek() == 'e' || peek() == 'E') {
    eat();
    if (peek() == '+' || peek() == '-') eat();
    if (!is_digit(next())) return error("invalid number");
    while (is_digit(peek())) eat();
  }
  return success();
}

// After a value (or right after an opening bracket): takes closing brackets and at most one
// comma. Sets `done` when the outermost skipped container has closed.
Status Cursor::ignore_container_end(std::string& stack, bool accept_comma, bool& done) {
  // Closes as many containers as the next bytes allow: after the 1 in "[[1]]", both brackets close
  // in one call. Right after an opening bracket accept_comma is false, so "[]" closes, but in "[,"
  // the comma is left for ignore_value to reject as "expected value".
  while (!stack.empty()) {
    const char frame = stack.back();
    int c = skip_ws();
    if (c == ',' && accept_comma) {
      eat();
      break;
    }
    // Only the matching closer ends a frame; a `}` inside a list closes nothing and falls through
    // to the error checks.
    if ((c == ']' && frame == '[') || (c == '}' && frame == '{')) {
      eat();
      leave();
      stack.pop_back();
      accept_comma = true;
      continue;
    }
    if (c < 0)
      return peek_error(frame == '[' ? "EOF while parsing a list" : "EOF while parsing an object");
    if (accept_comma)
      return peek_error(frame == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
    // Reached only right after an opening bracket, where the first value or key starts.
    break;
  }
  done = stack.empty();
  // Inside an object, the next member's key and colon are read here, so the loop in ignore_value
  // always starts at a value. A trailing comma, as in {"a":1,}, fails at `}` with "key must be a
  // string".
  if (done || stack.back() != '{') return success();
  int c = skip_ws();
  if (c < 0) return peek_error("EOF while parsing an object");
  if (c != '"') return peek_error("key must be a string");
  eat();
  if (auto st = ignore_string(); !st) return st;
  c = skip_ws();
  if (c < 0) return peek_error("EOF while parsing an object");
  if (c != ':') return peek_error("expected `:`");
  eat();
  return success();
}

// Each pass reads one scalar or one opening bracket, then lets ignore_container_end take closers,
// a comma and any key. enter and leave share depth_ with the reader that called this, so the depth
// limit counts from the root.
Status Cursor::ignore_value() {
  std::string stack;  // open brackets of the skipped value, innermost last
  for (;;) {
    int c = skip_ws();
    if (c < 0) return peek_error("EOF while parsing a value");
    Status st = success();
    bool opened = false;
    switch (c) {
      case 'n':
        eat();
        st = parse_ident("ull");
        break;
      case 't':
        eat();
        st = parse_ident("rue");
        break;
      case 'f':
        eat();
        st = parse_ident("alse");
        break;
      case '-':
        eat();
        st = ignore_integer();
        break;
      case '"':
        eat();
        st = ignore_string();
        break;
      case '[':
      case '{':
        st = enter();
        if (st) {
          eat();
          stack.push_back(static_cast<char>(c));
          opened = true;
        }
        break;
      default:
        if (!is_digit(c)) return peek_error("expected value");
        st = ignore_integer();
    }
    if (!st) return st;
    // A bare scalar with no open container ends the skip at once.
    if (stack.empty()) return success();
    bool done = false;
    // opened means the last token was a bracket, so a comma may not follow it directly.
    if (auto end = ignore_container_end(stack, !opened, done); !end) return end;
    if (done) return success();
  }
}

// Reads the token at the cursor as it stands, with no white space skipped. Only the scalar forms
// are taken.
Cursor::Described Cursor::describe_next() {
  auto done = [](Status st, std::string text) {
    if (!st) return Described{true, st.error()};
    return Described{false, std::move(text)};
  };
  switch (peek()) {
    case 'n':
      eat();
      return done(parse_ident("ull"), "null");
    case 't':
      eat();
      return done(parse_ident("rue"), "boolean `true`");
    case 'f':
      eat();
      return done(parse_ident("alse"), "boolean `false`");
    case '[':
      return {false, "sequence"};
    case '{':
      return {false, "map"};
    case '"': {
      eat();
      std::string s;
      Status st = parse_string(s);
      std::string text = st ? describe_string(s) : std::string();
      return done(std::move(st), std::move(text));
    }
    default:
      break;
  }
  const int c = peek();
  // Any other byte fails here; peek_error builds the positioned text, and only that text is kept.
  if (c != '-' && !is_digit(c)) return {true, peek_error("expected value").text};
  // The minus is taken so that parse_number's positive flag matches: "-5" is described as "integer
  // `-5`".
  if (c == '-') eat();
  auto n = parse_number(c != '-');
  if (!n) return {true, n.error()};
  return {false, describe(*n)};
}

}  // namespace morvale::json::detail
