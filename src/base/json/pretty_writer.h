// The exact JSON writer of the profile files: two-space indent, one member or element per line,
// "{}" and "[]" for empty containers, no line break at the end; strings with only quotation
// mark, reverse solidus and control characters escaped (\b \t \n \f \r or \u00xx lower-case) and
// everything else as its UTF-8 bytes; doubles in their shortest round-trip form. Invalid UTF-8
// in a string makes the whole text fail instead of writing anything wrong. Any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/json/value.h"
#include "base/result.h"

namespace kv::json {

class PrettyWriter {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The key of the next member of the current object.
  void key(std::string_view name);

  void null();
  void boolean(bool value);
  void unsigned_integer(uint64_t value);
  void integer(int64_t value);
  // Shortest round-trip text, always with a fraction or an exponent; null when not finite.
  void number(double value);
  void string(std::string_view text);
  void value(const Value& value);

  // The finished text, or the first error (invalid UTF-8 in a string).
  Result<std::string> take();

 private:
  void before_value();
  void newline_indent();
  void end_container(char closer);

  std::string out_;
  // One entry per open container: whether it already holds an element.
  std::vector<char> open_;
  bool after_key_ = false;
  bool failed_ = false;
  std::string error_;
};

// Appends `text` as a JSON string literal (with quotes); false when it is not valid UTF-8
// (nothing is appended then).
bool append_json_string(std::string& out, std::string_view text);

// Shortest text that reads back as `value`, with ".0" added to integral forms ("1.0", "1.25",
// "1e+20"); "null" for infinities and NaN.
std::string format_double(double value);

Result<std::string> write_pretty(const Value& value);

}  // namespace kv::json
