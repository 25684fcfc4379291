// The bytes of the single-instance handshake, shared with every other build of the browser.
// A request names the profile it is for: "korvel-browser/2\n", the profile key percent-encoded,
// "\n", one address per line and "\n". The listener of that profile replies "ok\n"; a listener of
// another profile replies "other\n" and opens nothing. Earlier builds send and read only the
// keyless "korvel-browser/1\n" + addresses form and close a request of the keyed form without a
// reply: a start tells such a listener by that silent close and asks it again in its own form.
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

inline constexpr std::string_view kHandoverHeader = "korvel-browser/1";       // keyless, of earlier builds
inline constexpr std::string_view kKeyedHandoverHeader = "korvel-browser/2";  // with the profile key
inline constexpr std::string_view kHandoverReply = "ok\n";
inline constexpr std::string_view kOtherProfileReply = "other\n";
inline constexpr std::size_t kHandoverRequestMaxBytes = 65536;
inline constexpr std::size_t kHandoverReplyMaxBytes = 16;

// The keyless request: the header, "\n", the addresses joined by "\n", and a final "\n".
std::string handover_request(const std::vector<std::string>& urls);

// The keyed request: the keyed header, "\n", the encoded key, "\n", then as above.
std::string keyed_handover_request(std::string_view key, const std::vector<std::string>& urls);

// A profile key on one line of printable ASCII: every byte outside "!" to "~", and "%" itself,
// becomes "%" and two upper-case hexadecimal digits.
std::string encode_profile_key(std::string_view key);
// The key back; none for an empty line, a bare byte outside "!" to "~", a malformed escape or
// an escape of a byte that stands for itself (each key has one spelling).
std::optional<std::string> decode_profile_key(std::string_view line);

struct HandoverRequest {
  std::optional<std::string> key;  // none in the keyless form
  std::vector<std::string> urls;
};

// The request read back, the lines after the header (and the key) each converted by `to_url`
// (present results in order); none when the bytes are not valid UTF-8, are empty, do not start
// with an exact header line, or a keyed request has no valid key line. Lines end at "\n" and lose
// one "\r" before it.
std::optional<HandoverRequest> parse_handover_request(
    std::string_view bytes, const std::function<std::optional<std::string>(std::string_view)>& to_url);

// True when the reply bytes are valid UTF-8 and read "ok" once trimmed of white space.
bool is_handover_accepted(std::string_view reply);
// True when they read "other" so: the listener serves another profile.
bool is_other_profile_reply(std::string_view reply);

}  // namespace kv
