// The host's answers to a page's passkey request: DOMException name and message pairs, the
// JSON refusal, and the script that hands a reply to the page's bridge. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace kv {

struct ErrorPair {
  std::string name;  // a DOMException name, or "TypeError"
  std::string message;
};

ErrorPair error_pair_new(std::string name, std::string message);

// {"message":…,"name":…,"ok":false}; the keys of a run-time object are written in byte order.
nlohmann::json json_error_result(const std::string& name, const std::string& message);

// window.__kvWebAuthn&&window.__kvWebAuthn(<number>,<compact JSON>)
std::string webauthn_reply_script(uint64_t request_id, const nlohmann::json& reply);

}  // namespace kv
