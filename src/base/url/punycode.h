// Punycode, the encoding of a Unicode label as ASCII behind "xn--". Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv::url {

// The ASCII form of `label` (without the "xn--" prefix); nullopt when a count overflows.
std::optional<std::string> punycode_encode(std::u32string_view label);

// The label `ascii` (without the "xn--" prefix) stands for; nullopt when it is not valid Punycode.
std::optional<std::u32string> punycode_decode(std::string_view ascii);

}  // namespace kv::url
