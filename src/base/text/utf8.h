// UTF-8 checks and repairs shared by every module that handles outside text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv::text {

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

// `bytes` with every ill-formed sequence replaced by U+FFFD (one per maximal bad subpart).
std::string to_valid_utf8(std::string_view bytes);

// The first `max_chars` code points of valid UTF-8 `text` (all of it when shorter).
std::string_view first_chars(std::string_view text, size_t max_chars);

// Number of code points in valid UTF-8 `text`.
size_t char_count(std::string_view text);

// `text` without leading and trailing ASCII white space (space, tab, LF, VT, FF, CR).
std::string_view trim_ascii(std::string_view text);

}  // namespace kv::text
