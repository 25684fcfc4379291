// Conversions between UTF-8 and the UTF-16 text of platform interfaces that take wide strings.
// Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv::text {

// Appends the UTF-8 form of the code point `cp` (at most U+10FFFF).
void append_utf8(std::string& out, char32_t cp);

// UTF-16 of `text`; each ill-formed UTF-8 sequence becomes one U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);

// UTF-8 of `text` up to its first 0 unit; none when it holds a lone surrogate.
std::optional<std::string> utf16_to_utf8(std::u16string_view text);

// The same, with each lone surrogate replaced by U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view text);

}  // namespace kv::text
