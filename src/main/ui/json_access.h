// Tolerant readers for the members of page messages: each gives a neutral value (empty text, 0,
// no elements, false) for anything of the wrong shape, so a command handler never has to check
// types itself. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace kv {

// The member's text when `message` is an object whose member `name` is a string; else empty.
std::string json_member_string(const nlohmann::json& message, std::string_view name);

// The member's value when it is an integer number from 0 to 2^64 - 1; else 0 (absent,
// negative, with a fraction or exponent, or another type). Ids start at 1, so 0 names nothing.
uint64_t json_member_u64(const nlohmann::json& message, std::string_view name);

// The string elements of an array, in order; other elements are skipped. Empty for a non-array.
std::vector<std::string> json_string_array(const nlohmann::json& array);

// True when some member value of the object is a string equal to `text`.
bool json_object_has_value(const nlohmann::json& object, std::string_view text);

// What stands in for a text that cannot be written as a JSON string (not valid UTF-8).
inline constexpr std::string_view kEmptyJsonStringText = "\"\"";

// Appends `text` as a JSON string literal, escaped exactly as json_compact_text writes strings
// (quote, backslash and control characters; everything else as is); a text that is not valid
// UTF-8 is written as kEmptyJsonStringText.
void append_json_string(std::string& out, std::string_view text);

// The compact JSON text of `value`, with every string that is not valid UTF-8 written as the
// empty string. Never throws for a text; outside titles and addresses may hold any bytes.
std::string json_compact_text(const nlohmann::json& value);

}  // namespace kv
