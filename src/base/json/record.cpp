#include "base/json/record.h"

namespace kv::json {

Error invalid_type(const Value& found, const char* expected) {
  return make_error(std::string("invalid type: ") + type_name(found.type()) + ", expected " + expected);
}

namespace detail {

Error invalid_length(std::size_t found, std::size_t expected_min, std::size_t expected_max) {
  std::string expected = expected_min == expected_max
                             ? std::to_string(expected_max)
                             : std::to_string(expected_min) + " to " + std::to_string(expected_max);
  return make_error("invalid length " + std::to_string(found) + ", expected " + expected + " elements");
}

}  // namespace detail
}  // namespace kv::json
