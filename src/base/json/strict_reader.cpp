/*
 * Parses a text into a tree through Cursor; finish() must succeed after the value too.
 */
#include "base/json/strict_reader.h"

#include "base/json/cursor.h"

namespace kv::json {

Result<Value> parse_strict(std::string_view text) {
  Cursor cursor(text);
  Value root;
  if (!cursor.read_value(root) || !cursor.finish()) return make_error(cursor.error());
  return root;
}

}  // namespace kv::json
