// Unicode text rules of the profile data: white-space trimming by the Unicode White_Space
// property, full lower-casing for history search. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace kv::store_text {

// `text` without White_Space characters at either end (tab to carriage return, space, next
// line, no-break space and the rest of the property).
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// Full Unicode lower-casing (root locale; one character may become several).
std::string lower_case(std::string_view text);

// Whether the full lower-cased `haystack` contains `lowered_needle` (already lower-cased).
// `scratch` is reused between calls to avoid allocations.
bool lowered_contains(std::string_view haystack, std::string_view lowered_needle, std::string& scratch);

}  // namespace kv::store_text
