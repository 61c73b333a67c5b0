/*
 * Reads JSON text into Value trees and writes Values back as compact or pretty text. The parser is
 * recursive: the first non-space character picks the kind of value, and the cursor does the token
 * work (literals, strings, numbers, entering and leaving containers, separators). Text left after
 * the document is refused. The Writer keeps a stack with one entry per open container, recording
 * whether it has had an element yet, to place commas and line breaks; key() sets after_key_ so the
 * value that follows gets no separator.
 */
#include "model/json.hpp"

#include <charconv>

#include "model/json_cursor.hpp"
#include "model/numbers.hpp"

namespace morvale::json {

// Zero and positives are stored as uint64, so Value(std::int64_t{5}) equals
// Value(std::uint64_t{5}) under the defaulted ==, which compares the variant's alternative first.
Value::Value(std::int64_t i) {
  if (i >= 0) {
    v_ = static_cast<std::uint64_t>(i);
  } else {
    v_ = i;
  }
}

// Floating values come from the default branch; a non-number there throws std::bad_variant_access
// from std::get.
double Value::as_double() const {
  switch (kind()) {
    case Kind::negative_integer:
      return static_cast<double>(as_negative());
    case Kind::unsigned_integer:
      return static_cast<double>(as_unsigned());
    default:
      return std::get<double>(v_);
  }
}

// The key is copied into a std::string because Object is a std::map<std::string, Value>.
const Value* Value::find(std::string_view key) const {
  if (!is_object()) return nullptr;
  const Object& o = as_object();
  auto it = o.find(std::string(key));
  return it == o.end() ? nullptr : &it->second;
}

namespace {

using detail::Cursor;

class ValueParser {
 public:
  ValueParser(std::string_view text, LoneSurrogates lone) : c_(text) {
    c_.replace_lone_surrogates(lone == LoneSurrogates::replace);
  }

  Status document(Value& v) {
    if (auto st = value(v); !st) return st;
    // skip_ws gives -1 only at the end, so "1 2" fails here with "trailing characters".
    if (c_.skip_ws() >= 0) return c_.peek_error("trailing characters");
    return success();
  }

 private:
  Status value(Value& out) {
    int c = c_.skip_ws();
    switch (c) {
      case -1:
        return c_.peek_error("EOF while parsing a value");
      // The first letter is consumed here and parse_ident checks the rest, so "nul" fails inside
      // parse_ident.
      case 'n':
        c_.eat();
        out = nullptr;
        return c_.parse_ident("ull");
      case 't':
        c_.eat();
        out = true;
        return c_.parse_ident("rue");
      case 'f':
        c_.eat();
        out = false;
        return c_.parse_ident("alse");
      case '"': {
        c_.eat();
        std::string s;
        if (auto st = c_.parse_string(s); !st) return st;
        out = std::move(s);
        return success();
      }
      case '[':
        return array(out);
      case '{':
        return object(out);
      default:
        break;
    }
    // The minus sign is consumed here and parse_number is told the sign: "-5" eats '-', calls
    // parse_number(false) and stores a negative integer.
    if (c != '-' && (c < '0' || c > '9')) return c_.peek_error("expected value");
    if (c == '-') c_.eat();
    auto n = c_.parse_number(c != '-');
    if (!n) return std::move(n).take_error();
    switch (n->kind) {
      case detail::Number::Kind::unsigned_integer:
        out = n->u;
        break;
      case detail::Number::Kind::negative_integer:
        out = n->i;
        break;
      case detail::Number::Kind::floating:
        out = n->f;
        break;
    }
    return success();
  }

  Status array(Value& out) {
    // A failure from enter ends the parse before the bracket is consumed.
    if (auto st = c_.enter(); !st) return st;
    c_.eat();
    out = Array{};
    Array& items = out.as_array();
    for (bool first = true;; first = false) {
      // A false answer means the closing bracket was reached; it is eaten after the loop.
      auto more = c_.next_item(first);
      if (!more) return std::move(more).take_error();
      if (!*more) break;
      // Each element is parsed in place into a new last slot, with no copy.
      if (auto st = value(items.emplace_back()); !st) return st;
    }
    c_.eat();
    c_.leave();
    return success();
  }

  // A key given twice keeps its last value.
  Status object(Value& out) {
    if (auto st = c_.enter(); !st) return st;
    c_.eat();
    out = Object{};
    Object& members = out.as_object();
    std::string key;
    for (bool first = true;; first = false) {
      auto more = c_.next_key(first, key);
      if (!more) return std::move(more).take_error();
      if (!*more) break;
      if (auto st = c_.colon(); !st) return st;
      // For a repeated key, try_emplace returns the existing member, which is reset and parsed
      // again, so {"a":1,"a":2} keeps 2.
      auto it = members.try_emplace(members.end(), key);
      it->second = Value{};
      if (auto st = value(it->second); !st) return st;
    }
    c_.eat();
    c_.leave();
    return success();
  }

  Cursor c_;
};

// Control bytes, the quote and the backslash are escaped; 0x7F and bytes from 0x80 up pass
// through, so UTF-8 is copied unchanged.
bool needs_escape(unsigned char c) {
  return c < 0x20 || c == '"' || c == '\\';
}

}  // namespace

Result<Value> parse(std::string_view text) {
  return parse(text, LoneSurrogates::reject);
}

Result<Value> parse(std::string_view text, LoneSurrogates lone) {
  // out starts holding a Value so document can parse straight into it.
  Result<Value> out{Value{}};
  if (auto st = ValueParser(text, lone).document(*out); !st) return std::move(st).take_error();
  return out;
}

// run marks the start of the pending unescaped bytes, which are copied in one append. For a"b: "a"
// is appended, then \", then "b" by the final append.
void append_escaped(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (!needs_escape(c)) continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 0xF]);
    }
  }
  out.append(text.data() + run, text.size() - run);
  out.push_back('"');
}

std::string string_literal(std::string_view text) {
  std::string out;
  append_escaped(out, text);
  return out;
}

Writer::Writer(std::string& out, Style style) : out_(out), style_(style) {}

// Two spaces per open container.
void Writer::newline() {
  out_.push_back('\n');
  out_.append(levels_.size() * 2, ' ');
}

// After a key, nothing is added; at top level, no separator; inside a container, a comma before
// all but the first element, then a line break in pretty style.
void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (levels_.empty()) return;
  Level& level = levels_.back();
  if (!level.first) out_.push_back(',');
  level.first = false;
  if (style_ == Style::pretty) newline();
}

void Writer::key(std::string_view name) {
  before_value();
  append_escaped(out_, name);
  out_ += style_ == Style::pretty ? ": " : ":";
  after_key_ = true;
}

void Writer::begin_object() {
  before_value();
  out_.push_back('{');
  levels_.push_back({});
}

// An empty container closes as "{}". Otherwise the level is popped first, so the closing brace is
// indented at the parent's depth.
void Writer::end_object() {
  const bool empty = levels_.back().first;
  levels_.pop_back();
  if (!empty && style_ == Style::pretty) newline();
  out_.push_back('}');
}

void Writer::begin_array() {
  before_value();
  out_.push_back('[');
  levels_.push_back({});
}

void Writer::end_array() {
  const bool empty = levels_.back().first;
  levels_.pop_back();
  if (!empty && style_ == Style::pretty) newline();
  out_.push_back(']');
}

void Writer::string(std::string_view text) {
  before_value();
  append_escaped(out_, text);
}

void Writer::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
}

void Writer::null() {
  before_value();
  out_ += "null";
}

void Writer::integer(std::int64_t i) {
  before_value();
  // 24 bytes holds any int64, whose longest form has 20 characters with the sign.
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, i);
  out_.append(buf, r.ptr);
}

void Writer::unsigned_integer(std::uint64_t u) {
  before_value();
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, u);
  out_.append(buf, r.ptr);
}

void Writer::number(double d) {
  before_value();
  numbers::append_json_double(out_, d);
}

// Objects are written in the map's key order, so equal Values always give the same text.
void Writer::value(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::null:
      null();
      break;
    case Value::Kind::boolean:
      boolean(v.as_bool());
      break;
    case Value::Kind::negative_integer:
      integer(v.as_negative());
      break;
    case Value::Kind::unsigned_integer:
      unsigned_integer(v.as_unsigned());
      break;
    case Value::Kind::floating:
      number(v.as_double());
      break;
    case Value::Kind::string:
      string(v.as_string());
      break;
    case Value::Kind::array:
      begin_array();
      for (const Value& item : v.as_array()) value(item);
      end_array();
      break;
    case Value::Kind::object:
      begin_object();
      for (const auto& [k, item] : v.as_object()) {
        key(k);
        value(item);
      }
      end_object();
      break;
  }
}

std::string to_compact(const Value& v) {
  std::string out;
  Writer(out, Style::compact).value(v);
  return out;
}

std::string to_pretty(const Value& v) {
  std::string out;
  Writer(out, Style::pretty).value(v);
  return out;
}

}  // namespace morvale::json
