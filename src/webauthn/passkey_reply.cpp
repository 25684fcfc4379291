/*
 * Builds the reply objects and the script text that delivers them to the page.
 */
#include "webauthn/passkey_reply.h"

#include "base/json/nlohmann_bridge.h"

namespace kv {

ErrorPair error_pair_new(std::string name, std::string message) {
  return ErrorPair{std::move(name), std::move(message)};
}

nlohmann::json json_error_result(const std::string& name, const std::string& message) {
  nlohmann::json reply = nlohmann::json::object();
  reply["ok"] = false;
  reply["name"] = name;
  reply["message"] = message;
  return reply;
}

// The guard makes the script do nothing where the bridge is absent. Invalid UTF-8 in the reply is
// replaced on output; the default handler would throw.
std::string webauthn_reply_script(uint64_t request_id, const nlohmann::json& reply) {
  return "window.__kvWebAuthn&&window.__kvWebAuthn(" + std::to_string(request_id) + "," +
         reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")";
}

}  // namespace kv
