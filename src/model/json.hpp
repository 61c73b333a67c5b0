#pragma once
// The program's JSON: a value type, a text reader and the two writers.
//
// Objects are kept in a std::map, so their members are visited in ascending byte order of the
// keys (std::char_traits<char> compares as unsigned char); that order is part of the command
// contract. Integers keep their exact 64-bit value, signed or unsigned, apart from doubles.
// Thread safety: values are plain data; the free functions are safe from any thread.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/result.hpp"

namespace morvale::json {

class Value;
using Array = std::vector<Value>;
using Object = std::map<std::string, Value>;

class Value {
 public:
  enum class Kind {
    null,
    boolean,
    negative_integer,
    unsigned_integer,
    floating,
    string,
    array,
    object
  };

  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  Value(int i) : Value(static_cast<std::int64_t>(i)) {}
  Value(std::int64_t i);  // non-negative values are stored as unsigned, like the reader does
  Value(std::uint64_t u) : v_(u) {}
  Value(unsigned u) : v_(static_cast<std::uint64_t>(u)) {}
  Value(double d) : v_(d) {}
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(Array a) : v_(std::move(a)) {}
  Value(Object o) : v_(std::move(o)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  bool is_null() const { return kind() == Kind::null; }
  bool is_bool() const { return kind() == Kind::boolean; }
  bool is_integer() const {
    return kind() == Kind::negative_integer || kind() == Kind::unsigned_integer;
  }
  bool is_number() const { return is_integer() || kind() == Kind::floating; }
  bool is_string() const { return kind() == Kind::string; }
  bool is_array() const { return kind() == Kind::array; }
  bool is_object() const { return kind() == Kind::object; }

  // Accessors; calling one for the wrong kind is a programming error (std::bad_variant_access).
  bool as_bool() const { return std::get<bool>(v_); }
  std::int64_t as_negative() const { return std::get<std::int64_t>(v_); }  // always < 0
  std::uint64_t as_unsigned() const { return std::get<std::uint64_t>(v_); }
  double as_double() const;  // any number; an integer becomes the nearest double
  const std::string& as_string() const { return std::get<std::string>(v_); }
  const Array& as_array() const { return std::get<Array>(v_); }
  Array& as_array() { return std::get<Array>(v_); }
  const Object& as_object() const { return std::get<Object>(v_); }
  Object& as_object() { return std::get<Object>(v_); }

  // Member of an object, or nullptr when absent or when this is not an object.
  const Value* find(std::string_view key) const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, Array,
               Object>
      v_;
};

// Reads a whole document (white space around it allowed). On failure the text ends with
// " at line {} column {}". A key given twice keeps its last value, as a plain value has no
// record to name the duplicate field of; record readers from text detect repeats themselves.
Result<Value> parse(std::string_view text);

// How the reader meets an escaped UTF-16 surrogate without its partner ("\ud800" alone, or a
// trailing one first). Files and records refuse it ("lone leading surrogate in hex escape").
// Texts a script wrote may hold one (JSON.stringify escapes it instead of failing): `replace`
// reads each as U+FFFD, as the script engine itself does when such a string becomes UTF-8; a
// well-formed pair still reads as its one character.
enum class LoneSurrogates { reject, replace };
Result<Value> parse(std::string_view text, LoneSurrogates lone);

enum class Style { compact, pretty };

// Streaming writer used by every record writer. Compact: no white space at all. Pretty: two
// spaces per level, ": " after keys, "{}" and "[]" for empty containers, no final line feed.
class Writer {
 public:
  explicit Writer(std::string& out, Style style = Style::compact);

  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  void key(std::string_view name);
  void string(std::string_view text);
  void boolean(bool b);
  void null();
  void integer(std::int64_t i);
  void unsigned_integer(std::uint64_t u);
  void number(double d);  // shortest round-trip form; NaN and infinities as null
  void value(const Value& v);

  // Shorthand for optional fields: null when empty.
  template <class T, class F>
  void optional(const T& opt, F&& write) {
    if (opt)
      write(*opt);
    else
      null();
  }

 private:
  void before_value();
  void newline();

  std::string& out_;
  Style style_;
  struct Level {
    bool first = true;
  };
  std::vector<Level> levels_;
  bool after_key_ = false;
};

std::string to_compact(const Value& v);
std::string to_pretty(const Value& v);

// Appends text as a JSON string literal with the writers' escaping.
void append_escaped(std::string& out, std::string_view text);
// The same literal on its own.
std::string string_literal(std::string_view text);

}  // namespace morvale::json
