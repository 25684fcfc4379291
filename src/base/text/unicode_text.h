// Unicode text rules shared by every module that compares or tidies outside text: White_Space
// trimming, full lower- and upper-casing, case-insensitive containment and character classes.
// All text is UTF-8. Pure; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kv::text {

// True for every code point with the Unicode White_Space property (tab to carriage return,
// space, next line, no-break space and the rest of the property).
bool is_white_space(char32_t c);

// `text` without White_Space characters at either end; an ill-formed sequence is not white space.
std::string_view trim_white_space(std::string_view text);
// `text` without White_Space characters at its end.
std::string_view trim_white_space_end(std::string_view text);

// True when any character of `text` is White_Space (an ill-formed sequence reads as U+FFFD).
bool contains_white_space(std::string_view text);

// The full Unicode lower-case mapping of `text` in the root locale: context-sensitive, so a
// final capital sigma becomes the final small sigma, and one character may become several.
// Ill-formed bytes are kept as they are.
std::string to_lower(std::string_view text);
// The full Unicode upper-case mapping of `text` in the root locale.
std::string to_upper(std::string_view text);

// Whether to_lower(haystack) contains `lowered_needle`, which the caller lower-cased already.
// ASCII haystacks, the common case for addresses and titles, are searched in place; others are
// lowered into `scratch`, which the caller reuses between calls to avoid allocations.
bool lowered_contains(std::string_view haystack, std::string_view lowered_needle, std::string& scratch);

// Unicode Alphabetic property; Numeric as general categories Nd, Nl and No.
bool is_alphabetic(char32_t c);
bool is_alphanumeric(char32_t c);

// Decodes the code point starting at `pos` and advances `pos`; U+FFFD for an ill-formed sequence.
char32_t next_code_point(std::string_view text, size_t& pos);

}  // namespace kv::text
