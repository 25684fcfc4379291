/*
 * Number conversion, member lookup, comparison and type names for the JSON tree.
 */
#include "base/json/value.h"

namespace kv::json {

bool Value::to_double(double& out) const {
  switch (type()) {
    case Type::kInteger: out = static_cast<double>(std::get<int64_t>(data)); return true;
    // Integers above 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    case Type::kUnsigned: out = static_cast<double>(std::get<uint64_t>(data)); return true;
    case Type::kDouble: out = std::get<double>(data); return true;
    default: return false;
  }
}

const Value* Value::find(std::string_view key) const {
  const Object* object = as_object();
  if (!object) return nullptr;
  for (const Member& member : *object) {
    // The pointer leads into this tree, so it is valid only while the object is unchanged.
    if (member.key == key) return &member.value;
  }
  return nullptr;
}

// The held type counts as well: unsigned 1 differs from double 1.0, and objects are equal only
// with their members in the same order.
bool Value::operator==(const Value& other) const { return data == other.data; }

const char* type_name(Type type) {
  switch (type) {
    case Type::kNull: return "null";
    case Type::kBool: return "a boolean";
    case Type::kInteger: return "a negative integer";
    case Type::kUnsigned: return "an integer";
    case Type::kDouble: return "a floating-point number";
    case Type::kString: return "a string";
    case Type::kArray: return "an array";
    case Type::kObject: return "an object";
  }
  return "a value";
}

}  // namespace kv::json
