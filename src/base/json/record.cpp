/*
 * Builds the error texts for JSON values of the wrong type or array length.
 */
#include "base/json/record.h"

namespace kv::json {

Error invalid_type(const Value& found, const char* expected) {
  return make_error(std::string("invalid type: ") + type_name(found.type()) + ", expected " + expected);
}

namespace detail {

bool type_mismatch(Cursor& cursor, const char* expected) {
  Value found;
  if (!cursor.read_value(found)) return false;
  return cursor.set_error(invalid_type(found, expected).text);
}

Error invalid_length(std::size_t found, std::size_t expected_min, std::size_t expected_max) {
  // With two required fields followed by one optional, five elements give "invalid length 5,
  // expected 2 to 3 elements"; equal bounds print as one number.
  std::string expected = expected_min == expected_max
                             ? std::to_string(expected_max)
                             : std::to_string(expected_min) + " to " + std::to_string(expected_max);
  return make_error("invalid length " + std::to_string(found) + ", expected " + expected + " elements");
}

}  // namespace detail
}  // namespace kv::json
