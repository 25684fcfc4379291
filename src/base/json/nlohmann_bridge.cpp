#include "base/json/nlohmann_bridge.h"

#include <cstddef>
#include <nlohmann/json.hpp>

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
      if (n >= 0) return Value{static_cast<uint64_t>(n)};
      return Value{n};
    }
    case T::number_float: return Value{value.get<double>()};
    case T::string: return Value{value.get_ref<const std::string&>()};
    case T::array: {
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
      for (const auto& [key, member] : value.items()) object.push_back(Member{key, convert(member, depth + 1)});
      return Value{std::move(object)};
    }
    default: return Value{};  // null, binary, discarded
  }
}

}  // namespace

Value from_nlohmann(const nlohmann::json& value) { return convert(value, 0); }

}  // namespace kv::json
