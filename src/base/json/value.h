// A JSON document as read by the strict reader. Objects keep their members in document order,
// repeated keys included, so that record readers can refuse a repeated field while skipping
// repeated unknown members.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kv::json {

struct Value;
struct Member;

using Array = std::vector<Value>;
using Object = std::vector<Member>;

// Alternatives in the order of Type. Negative integers are kInteger, other integers kUnsigned;
// numbers with a fraction or an exponent, and integers beyond 64 bits, are kDouble.
enum class Type { kNull, kBool, kInteger, kUnsigned, kDouble, kString, kArray, kObject };

struct Null {
  bool operator==(const Null&) const = default;
};

struct Value {
  std::variant<Null, bool, int64_t, uint64_t, double, std::string, Array, Object> data;

  Type type() const { return static_cast<Type>(data.index()); }
  bool is_null() const { return type() == Type::kNull; }
  bool is_number() const {
    return type() == Type::kInteger || type() == Type::kUnsigned || type() == Type::kDouble;
  }
  const bool* as_bool() const { return std::get_if<bool>(&data); }
  const std::string* as_string() const { return std::get_if<std::string>(&data); }
  const Array* as_array() const { return std::get_if<Array>(&data); }
  const Object* as_object() const { return std::get_if<Object>(&data); }
  // The unsigned value when the number is a non-negative integer.
  const uint64_t* as_unsigned() const { return std::get_if<uint64_t>(&data); }
  // Any number as a double (integers converted); false when not a number.
  bool to_double(double& out) const;

  // The first member with this key, or null when the value is no object or lacks it.
  const Value* find(std::string_view key) const;

  bool operator==(const Value&) const;
};

struct Member {
  std::string key;
  Value value;
  bool operator==(const Member&) const = default;
};

// Short English name of a type for error texts ("a string", "an array", ...).
const char* type_name(Type type);

}  // namespace kv::json
