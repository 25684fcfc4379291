/*
 * Builds the client data JSON by joining fixed member names with escaped values; a default
 * nlohmann::json object would sort its members by name and lose the required order.
 */
#include "webauthn/client_data.h"

#include <nlohmann/json.hpp>

#include "base/crypto/base64.h"

namespace kv {
namespace {

// A JSON string literal with the usual escapes.
std::string json_text(std::string_view text) {
  // Invalid UTF-8 becomes the replacement character; the default handler would throw.
  return nlohmann::json(std::string(text))
      .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string build_client_data_json(bool create, std::span<const uint8_t> challenge,
                                   std::string_view origin) {
  std::string out = "{\"type\":";
  out += json_text(create ? "webauthn.create" : "webauthn.get");
  out += ",\"challenge\":";
  out += json_text(base64url_encode(challenge));
  out += ",\"origin\":";
  out += json_text(origin);
  out += ",\"crossOrigin\":false}";
  return out;
}

}  // namespace kv
