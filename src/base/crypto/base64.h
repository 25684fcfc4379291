// Base64 in its two forms used here: the standard alphabet with "=" padding (data URLs) and
// the URL-safe alphabet without padding (byte strings in passkey messages). The decoders are
// strict: one spelling per byte string, so no two texts decode to the same bytes. Pure; any
// thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kv {

// Standard alphabet ("+", "/"), padded with "=" to a multiple of four characters.
std::string base64_encode(std::span<const uint8_t> bytes);

// URL-safe alphabet ("-", "_"), no padding.
std::string base64url_encode(std::span<const uint8_t> bytes);

// Refuses characters outside the standard alphabet, whitespace, missing or extra padding, "="
// anywhere but the end, and non-zero bits left over in the last character.
Result<std::vector<uint8_t>> base64_decode(std::string_view text);

// Refuses characters outside the URL-safe alphabet, any "=", a length that leaves one
// character over, and non-zero bits left over in the last character.
Result<std::vector<uint8_t>> base64url_decode(std::string_view text);

}  // namespace kv
