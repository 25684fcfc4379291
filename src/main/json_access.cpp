#include "main/json_access.h"

#include "base/text/utf8.h"

namespace kv {
namespace {

const nlohmann::json* find_member(const nlohmann::json& message, std::string_view name) {
  if (!message.is_object()) return nullptr;
  auto it = message.find(name);
  return it == message.end() ? nullptr : &*it;
}

// Replaces, in place, every string value and key that is not valid UTF-8 by the empty string.
void blank_invalid_texts(nlohmann::json& value) {
  if (value.is_string()) {
    if (!text::is_valid_utf8(value.get_ref<const std::string&>())) value = "";
  } else if (value.is_array()) {
    for (nlohmann::json& element : value) blank_invalid_texts(element);
  } else if (value.is_object()) {
    nlohmann::json repaired = nlohmann::json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      blank_invalid_texts(it.value());
      const std::string& key = it.key();
      repaired[text::is_valid_utf8(key) ? key : std::string()] = std::move(it.value());
    }
    value = std::move(repaired);
  }
}

}  // namespace

std::string json_member_string(const nlohmann::json& message, std::string_view name) {
  const nlohmann::json* member = find_member(message, name);
  if (member == nullptr || !member->is_string()) return {};
  return member->get_ref<const std::string&>();
}

uint64_t json_member_u64(const nlohmann::json& message, std::string_view name) {
  const nlohmann::json* member = find_member(message, name);
  if (member == nullptr) return 0;
  // The parser stores non-negative integers as unsigned and negative ones as signed; numbers
  // written with a fraction or exponent are floats and never count as ids.
  if (member->is_number_unsigned()) return member->get<uint64_t>();
  if (member->is_number_integer()) {
    int64_t value = member->get<int64_t>();
    return value < 0 ? 0 : static_cast<uint64_t>(value);
  }
  return 0;
}

std::vector<std::string> json_string_array(const nlohmann::json& array) {
  std::vector<std::string> out;
  if (!array.is_array()) return out;
  for (const nlohmann::json& element : array) {
    if (element.is_string()) out.push_back(element.get<std::string>());
  }
  return out;
}

bool json_object_has_value(const nlohmann::json& object, std::string_view text) {
  if (!object.is_object()) return false;
  for (const nlohmann::json& value : object) {  // an object iterates over its values
    if (value.is_string() && value.get_ref<const std::string&>() == text) return true;
  }
  return false;
}

std::string json_compact_text(const nlohmann::json& value) {
  try {
    return value.dump();
  } catch (const nlohmann::json::type_error&) {
    // Only invalid UTF-8 makes dump() fail; the copy is repaired and written again.
  }
  nlohmann::json copy = value;
  blank_invalid_texts(copy);
  return copy.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace kv
