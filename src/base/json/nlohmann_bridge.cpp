/*
 * Translates between the strict reader's `Value` tree and nlohmann values with two recursive
 * walks, one per direction. Outside text is first parsed into a `Value`, whose objects still hold
 * repeated members, and only then copied to nlohmann, which could not show the repeat. The
 * opposite walk has no error result: what it cannot represent becomes null.
 */
#include "base/json/nlohmann_bridge.h"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>

#include "base/json/strict_reader.h"

namespace kv::json {
namespace {

Value convert(const nlohmann::json& value, std::size_t depth) {
  using T = nlohmann::json::value_t;
  switch (value.type()) {
    case T::boolean: return Value{value.get<bool>()};
    case T::number_unsigned: return Value{value.get<uint64_t>()};
    case T::number_integer: {
      int64_t n = value.get<int64_t>();
      // `as_unsigned()` looks only at the uint64_t alternative, so a signed 5 must be stored as
      // unsigned 5 to decode as a non-negative integer; -5 stays int64_t.
      if (n >= 0) return Value{static_cast<uint64_t>(n)};
      return Value{n};
    }
    case T::number_float: return Value{value.get<double>()};
    case T::string: return Value{value.get_ref<const std::string&>()};
    case T::array: {
      // The outermost container has depth 0, so 512 nested levels survive and a container at depth
      // 512 becomes null.
      if (depth >= kMaxDepth) return Value{};
      Array array;
      array.reserve(value.size());
      for (const auto& element : value) array.push_back(convert(element, depth + 1));
      return Value{std::move(array)};
    }
    case T::object: {
      if (depth >= kMaxDepth) return Value{};
      Object object;
      object.reserve(value.size());
      // nlohmann's default object is a sorted map, so members arrive in key order.
      for (const auto& [key, member] : value.items()) object.push_back(Member{key, convert(member, depth + 1)});
      return Value{std::move(object)};
    }
    default: return Value{};  // null, binary, discarded
  }
}

// The strict tree as nlohmann; false when an object repeats a member. The tree's depth is bounded
// by the reader, so the recursion is too.
bool to_nlohmann(const Value& value, nlohmann::json& out) {
  switch (value.type()) {
    case Type::kNull: out = nullptr; return true;
    case Type::kBool: out = *value.as_bool(); return true;
    case Type::kInteger: out = std::get<int64_t>(value.data); return true;
    case Type::kUnsigned: out = *value.as_unsigned(); return true;
    case Type::kDouble: out = std::get<double>(value.data); return true;
    case Type::kString: out = *value.as_string(); return true;
    case Type::kArray: {
      out = nlohmann::json::array();
      for (const Value& element : *value.as_array()) {
        nlohmann::json converted;
        if (!to_nlohmann(element, converted)) return false;
        out.push_back(std::move(converted));
      }
      return true;
    }
    case Type::kObject: {
      out = nlohmann::json::object();
      // The views point into the keys of `value`, which outlives this set unchanged.
      std::unordered_set<std::string_view> seen;
      for (const Member& member : *value.as_object()) {
        // Must precede `out[member.key]`, which would return the existing slot: for {"a":1,"a":2}
        // the 2 would silently replace the 1.
        if (!seen.insert(member.key).second) return false;
        if (!to_nlohmann(member.value, out[member.key])) return false;
      }
      return true;
    }
  }
  return false;
}

}  // namespace

Value from_nlohmann(const nlohmann::json& value) { return convert(value, 0); }

Result<nlohmann::json> parse_message(std::string_view text) {
  Result<Value> tree = parse_strict(text);
  if (!tree) return make_error(tree.error());
  nlohmann::json out;
  // On failure `out` may be partly filled; it is dropped here.
  if (!to_nlohmann(*tree, out)) return make_error("a member is repeated");
  return out;
}

}  // namespace kv::json
