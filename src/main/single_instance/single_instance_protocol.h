// The bytes of the single-instance handshake, shared with every other build of the browser:
// the request "korvel-browser/1\n" + one address per line + "\n", and the reply "ok\n".
// Pure; any thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

inline constexpr std::string_view kHandoverHeader = "korvel-browser/1";
inline constexpr std::string_view kHandoverReply = "ok\n";
inline constexpr std::size_t kHandoverRequestMaxBytes = 65536;
inline constexpr std::size_t kHandoverReplyMaxBytes = 16;

// The header, "\n", the addresses joined by "\n", and a final "\n".
std::string handover_request(const std::vector<std::string>& urls);

// The lines after a valid header, each converted by `to_url` (present results in order); none
// when the bytes are not valid UTF-8, are empty, or do not start with the exact header line.
// Lines end at "\n" and lose one "\r" before it.
std::optional<std::vector<std::string>> parse_handover_request(
    std::string_view bytes, const std::function<std::optional<std::string>(std::string_view)>& to_url);

// True when the reply bytes are valid UTF-8 and read "ok" once trimmed of white space.
bool is_handover_accepted(std::string_view reply);

}  // namespace kv
