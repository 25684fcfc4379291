// Unicode text tests the address bar needs: White_Space trimming, full lower-casing and
// case-insensitive containment. All text is UTF-8; invalid sequences read as U+FFFD.
// Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace kv::omnibox {

// True for every code point with the Unicode White_Space property.
bool is_white_space(char32_t c);
// `text` without leading and trailing White_Space characters.
std::string_view trim_white_space(std::string_view text);
// True when any character of `text` is White_Space.
bool contains_white_space(std::string_view text);

// The full Unicode lower-case mapping of `text` (context-sensitive, so a final capital sigma
// becomes the final small sigma). The result may differ in byte length from the input.
std::string to_lower(std::string_view text);
// The full Unicode upper-case mapping of `text`.
std::string to_upper(std::string_view text);

// True when to_lower(haystack) contains `lowered_needle`, which the caller lower-cased already.
// Avoids allocating for ASCII haystacks, the common case for addresses and titles.
bool lower_contains(std::string_view haystack, std::string_view lowered_needle);

// Unicode Alphabetic property; Numeric as general categories Nd, Nl and No.
bool is_alphabetic(char32_t c);
bool is_alphanumeric(char32_t c);

// Decodes the code point starting at `pos` and advances `pos`; U+FFFD for an invalid sequence.
char32_t next_code_point(std::string_view text, size_t& pos);

}  // namespace kv::omnibox
