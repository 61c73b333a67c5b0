#pragma once
// Internal to the record readers: the two places a record is read from, behind the same set of
// pull operations, so that every record has one field table that serves both.
//
// - ValueSource walks an already parsed `json::Value` (command arguments); its errors carry no
//   position and object members come in key order.
// - TextSource drives the byte cursor straight over a document (files, server replies); members
//   come in document order, the first failure of the document decides, and every error carries
//   the position where reading stopped.
//
// A record read opens the record (object or array form), pulls keys or elements, reads each
// field through the overloads in records_read.cpp, and closes it. Errors the record logic finds
// itself (missing or repeated fields, wrong lengths) are handed to `close_record`, which gives
// them the position after the closing bracket has been looked for, as the reader's texts expect.
// Thread safety: one source per read, on one thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/json.hpp"
#include "model/json_cursor.hpp"
#include "model/result.hpp"

namespace morvale::detail {

enum class Form { object, array };

class ValueSource {
 public:
  explicit ValueSource(const json::Value& v) : current_(&v) {}

  Status string(std::string& out);
  Status boolean(bool& out);
  Status u32(std::uint32_t& out);
  Status u16(std::uint16_t& out);
  Status f64(double& out);
  Result<bool> null();  // takes a null value; false leaves any other value in place
  Status enumeration(std::span<const std::string_view> names, std::size_t& index);

  Status open_sequence();
  Result<bool> next_element();
  Status close_sequence();

  Result<Form> open_record(std::string_view expected);
  Result<bool> next_key(std::string_view& key);
  Status enter_member();
  Status skip_member();
  Result<std::size_t> skip_rest();  // elements left after the last field of an array form
  Status close_record(Form form, std::optional<std::string> own_error);

 private:
  struct Frame {
    const json::Value* container;
    std::size_t index = 0;
    json::Object::const_iterator member;
  };
  Error invalid_type(std::string_view expected) const;
  Status integer(std::uint64_t max, std::string_view type, std::uint64_t& out);

  const json::Value* current_;
  const json::Value* pending_ = nullptr;  // value of the key last pulled
  std::vector<Frame> frames_;
};

class TextSource {
 public:
  explicit TextSource(std::string_view text) : c_(text) {}

  Status string(std::string& out);
  Status boolean(bool& out);
  Status u32(std::uint32_t& out);
  Status u16(std::uint16_t& out);
  Status f64(double& out);
  Result<bool> null();
  Status enumeration(std::span<const std::string_view> names, std::size_t& index);

  Status open_sequence();
  Result<bool> next_element();
  Status close_sequence();

  Result<Form> open_record(std::string_view expected);
  Result<bool> next_key(std::string_view& key);
  Status enter_member();
  Status skip_member();
  Result<std::size_t> skip_rest();
  Status close_record(Form form, std::optional<std::string> own_error);

  // Only white space may follow the document.
  Status finish();

 private:
  Error invalid_type(std::string_view expected);
  Result<json::detail::Number> number(std::string_view expected);
  Status integer(std::uint64_t max, std::string_view type, std::uint64_t& out);
  Status open();
  Status end_sequence();
  Status end_object();
  Status variant_name(std::span<const std::string_view> names, std::size_t& index);

  json::detail::Cursor c_;
  std::vector<bool> first_;  // per open container: no element or member taken yet
  std::string key_;
};

// "unknown variant `{}`, expected ..." with the names in enumeration order.
std::string unknown_variant(std::string_view given, std::span<const std::string_view> names);

}  // namespace morvale::detail
