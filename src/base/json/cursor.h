// A pull reader over one strict JSON text (the rules of strict_reader.h): record readers walk
// the text with it and decode straight into their fields, with no tree in between. Every value
// is validated whole, skipped ones included. Not thread-safe; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/json/strict_reader.h"
#include "base/json/value.h"

namespace kv::json {

class Cursor {
 public:
  // What the next value is, from its first character.
  enum class Next { kObject, kArray, kString, kBool, kNull, kNumber, kInvalid };

  // Per-container state of the member and element loops.
  struct Container {
    bool first = true;
  };

  // `max_depth`: the deepest nesting accepted; signed documents from the network use less.
  explicit Cursor(std::string_view text, std::size_t max_depth = kMaxDepth);

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // Records the first error (with the byte position) and returns false.
  bool fail(std::string_view what);
  // Records the first error as given (a record reader's text) and returns false.
  bool set_error(std::string text);

  Next peek();
  // The next value as a tree (used for values no record reads directly).
  bool read_value(Value& out);
  bool read_string(std::string& out);
  bool read_bool(bool& out);
  bool read_null();
  // A number as kInteger, kUnsigned or kDouble.
  bool read_number(Value& out);

  // Loops: `while (cursor.next_member(c, key)) read the value;` then check ok().
  bool begin_object(Container& c);
  bool next_member(Container& c, std::string& key);
  bool begin_array(Container& c);
  bool next_element(Container& c);

  // Only white space may follow the value read.
  bool finish();

 private:
  void skip_white_space();
  bool literal(const char* word, std::size_t length);
  bool enter();
  bool next_in(Container& c, char closer);
  bool parse_object(Value& out);
  bool parse_array(Value& out);
  bool parse_hex4(uint32_t& out);
  bool parse_escape(std::string& out);
  bool store_integer(Value& out, bool negative, const char* digits, const char* digits_end);
  bool store_double(Value& out, const char* start);
  bool underflows(const char* start) const;

  const char* begin_;
  const char* p_;
  const char* end_;
  std::size_t depth_ = 0;
  std::size_t max_depth_;
  std::string error_;
};

}  // namespace kv::json
