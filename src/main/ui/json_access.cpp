#include "main/ui/json_access.h"

#include <algorithm>
#include <cstring>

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

namespace {

// Word-at-a-time scanning: the state message is mostly long plain texts, and testing eight
// bytes at once keeps writing it well under a millisecond.
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;

uint64_t load8(const char* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// True when some byte of `v` is below `n` (n at most 128). Exact as a yes/no answer: a borrow
// only ever starts at a byte that really is below `n`.
bool has_byte_below(uint64_t v, uint64_t n) { return ((v - kOnes * n) & ~v & kHighBits) != 0; }

bool has_byte_equal(uint64_t v, uint64_t c) { return has_byte_below(v ^ (kOnes * c), 1); }

// A quote, a backslash or a control character somewhere in the eight bytes.
bool has_special_byte(uint64_t v) {
  return has_byte_below(v, 0x20) || has_byte_equal(v, '"') || has_byte_equal(v, '\\');
}

bool needs_escape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

void append_escape(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\b': out += "\\b"; break;
    case '\f': out += "\\f"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default: {
      const char escape[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xF]};
      out.append(escape, sizeof escape);
    }
  }
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  if (!text::is_valid_utf8(text)) {
    out += kEmptyJsonStringText;
    return;
  }
  out += '"';
  const char* data = text.data();
  size_t plain_from = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (i + 8 <= text.size() && !has_special_byte(load8(data + i))) {
      i += 8;
      continue;
    }
    const size_t block_end = std::min(i + 8, text.size());
    for (; i < block_end; ++i) {
      const auto c = static_cast<unsigned char>(data[i]);
      if (!needs_escape(c)) continue;
      out.append(data + plain_from, i - plain_from);
      append_escape(out, c);
      plain_from = i + 1;
    }
  }
  out.append(data + plain_from, text.size() - plain_from);
  out += '"';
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
