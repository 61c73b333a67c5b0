/*
 * Serves the record readers from a json::Value tree that is already parsed. current_ points at the
 * value being read, and frames_ holds, for each open array or object, the container and the next
 * index or member. Scalar readers check the kind of current_ and build "invalid type" or "invalid
 * value" texts with the same wording as the cursor's describe functions. Sequences run
 * open_sequence, then next_element until it returns false, then close_sequence. Records run
 * open_record, then next_key with enter_member or skip_member for objects, then close_record.
 */
#include "model/record_source.hpp"

#include <limits>

#include "model/numbers.hpp"

namespace morvale::detail {
namespace {

using json::Value;
using json::detail::Number;

constexpr std::uint64_t u32_max = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t u16_max = std::numeric_limits<std::uint16_t>::max();

// Uses the same wording as describe and describe_string for raw tokens, so a value reads the same
// in errors whether it came from text or from a tree.
std::string describe_value(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::null:
      return "null";
    case Value::Kind::boolean:
      return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Value::Kind::negative_integer:
      return "integer `" + std::to_string(v.as_negative()) + "`";
    case Value::Kind::unsigned_integer:
      return "integer `" + std::to_string(v.as_unsigned()) + "`";
    case Value::Kind::floating:
      return "floating point `" + numbers::float_description(v.as_double()) + "`";
    case Value::Kind::string:
      return json::detail::describe_string(v.as_string());
    case Value::Kind::array:
      return "sequence";
    case Value::Kind::object:
      return "map";
  }
  return "null";
}

std::string invalid_value(const std::string& description, std::string_view type) {
  return "invalid value: " + description + ", expected " + std::string(type);
}

// A linear scan; if a name is listed twice, the first index wins.
std::optional<std::size_t> find_name(std::span<const std::string_view> names,
                                     std::string_view given) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == given) return i;
  }
  return std::nullopt;
}

}  // namespace

// One name gives "expected `a`", two give "`a` or `b`", and three or more give "one of `a`, `b`,
// `c`". An empty list leaves "expected one of " with nothing after it.
std::string unknown_variant(std::string_view given, std::span<const std::string_view> names) {
  std::string out = "unknown variant `" + std::string(given) + "`, expected ";
  auto quoted = [](std::string_view n) { return "`" + std::string(n) + "`"; };
  if (names.size() == 1) return out + quoted(names[0]);
  if (names.size() == 2) return out + quoted(names[0]) + " or " + quoted(names[1]);
  out += "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += quoted(names[i]);
  }
  return out;
}

// ---------------------------------------------------------------- ValueSource

Error ValueSource::invalid_type(std::string_view expected) const {
  return fail("invalid type: " + describe_value(*current_) + ", expected " + std::string(expected));
}

Status ValueSource::string(std::string& out) {
  if (!current_->is_string()) return invalid_type("a string");
  out = current_->as_string();
  return success();
}

Status ValueSource::boolean(bool& out) {
  if (!current_->is_bool()) return invalid_type("a boolean");
  out = current_->as_bool();
  return success();
}

// A float fails as the wrong type. A negative integer, or one above max, has the right type but a
// bad value: 70000 for u16 gives "invalid value: integer `70000`, expected u16".
Status ValueSource::integer(std::uint64_t max, std::string_view type, std::uint64_t& out) {
  if (!current_->is_integer()) return invalid_type(type);
  if (current_->kind() == Value::Kind::negative_integer || current_->as_unsigned() > max) {
    return fail(invalid_value(describe_value(*current_), type));
  }
  out = current_->as_unsigned();
  return success();
}

Status ValueSource::u32(std::uint32_t& out) {
  std::uint64_t v = 0;
  if (auto st = integer(u32_max, "u32", v); !st) return st;
  out = static_cast<std::uint32_t>(v);
  return success();
}

Status ValueSource::u16(std::uint16_t& out) {
  std::uint64_t v = 0;
  if (auto st = integer(u16_max, "u16", v); !st) return st;
  out = static_cast<std::uint16_t>(v);
  return success();
}

// Any of the three number kinds passes and is read through as_double.
Status ValueSource::f64(double& out) {
  if (!current_->is_number()) return invalid_type("f64");
  out = current_->as_double();
  return success();
}

// Only tests the value; current_ stays where it is, so the caller can still read the value when it
// is not null.
Result<bool> ValueSource::null() {
  return current_->is_null();
}

// Takes a name as a string or as a one-member object whose value is null, such as {"b": null}. The
// name is looked up before the member value is checked, so an unknown name is reported first.
// {"b": 1} with a known b fails with "invalid type: integer `1`, expected unit variant".
Status ValueSource::enumeration(std::span<const std::string_view> names, std::size_t& index) {
  const Value* unit = nullptr;
  std::string_view given;
  if (current_->is_string()) {
    given = current_->as_string();
  } else if (current_->is_object()) {
    const json::Object& o = current_->as_object();
    if (o.size() != 1) return fail("invalid value: map, expected map with a single key");
    given = o.begin()->first;
    unit = &o.begin()->second;
  } else {
    return invalid_type("string or map");
  }
  auto found = find_name(names, given);
  if (!found) return fail(unknown_variant(given, names));
  if (unit && !unit->is_null()) {
    return fail("invalid type: " + describe_value(*unit) + ", expected unit variant");
  }
  index = *found;
  return success();
}

Status ValueSource::open_sequence() {
  if (!current_->is_array()) return invalid_type("a sequence");
  // Each frame keeps its container and a position: an index for arrays and a member iterator for
  // objects, left value-initialized here.
  frames_.push_back({current_, 0, {}});
  return success();
}

Result<bool> ValueSource::next_element() {
  Frame& f = frames_.back();
  const json::Array& items = f.container->as_array();
  if (f.index >= items.size()) return false;
  // Moves current_ to the element so the scalar readers read it next.
  current_ = &items[f.index++];
  return true;
}

Status ValueSource::close_sequence() {
  frames_.pop_back();
  return success();
}

// Arrays and objects both open a record, and the returned Form tells the caller whether to read
// fields by position or by key.
Result<Form> ValueSource::open_record(std::string_view expected) {
  if (current_->is_array()) {
    frames_.push_back({current_, 0, {}});
    return Form::array;
  }
  if (current_->is_object()) {
    frames_.push_back({current_, 0, current_->as_object().begin()});
    return Form::object;
  }
  return invalid_type(expected);
}

Result<bool> ValueSource::next_key(std::string_view& key) {
  Frame& f = frames_.back();
  if (f.member == f.container->as_object().end()) return false;
  key = f.member->first;
  // The member value waits in pending_ until enter_member makes it current. skip_member then has
  // nothing to do, because a built tree needs no skipping.
  pending_ = &f.member->second;
  ++f.member;
  return true;
}

Status ValueSource::enter_member() {
  current_ = pending_;
  return success();
}

Status ValueSource::skip_member() {
  return success();
}

// Counts the elements not yet read; this is valid only for a frame opened from an array.
Result<std::size_t> ValueSource::skip_rest() {
  const Frame& f = frames_.back();
  return f.container->as_array().size() - f.index;
}

// own_error lets the caller report its own failure after the frame is popped, so frames_ stays
// balanced.
Status ValueSource::close_record(Form, std::optional<std::string> own_error) {
  frames_.pop_back();
  if (own_error) return fail(std::move(*own_error));
  return success();
}

}  // namespace morvale::detail
