#include "webauthn/request_checks.h"

#include "base/crypto/base64.h"
#include "base/json/nlohmann_bridge.h"
#include "webauthn/client_data.h"
#include "webauthn/passkey_origin.h"
#include "webauthn/passkey_reply.h"

namespace kv {
namespace {

// Gives 0 for a number that is missing, negative or not an integer, so a refusal still has an id
// to carry. Unsigned values are read directly, because those above the int64_t range would not
// survive the signed path.
uint64_t request_number(const nlohmann::json& message) {
  if (!message.is_object()) return 0;
  const auto id = message.find("id");
  if (id == message.end() || !id->is_number_integer()) return 0;
  if (id->is_number_unsigned()) return id->get<uint64_t>();
  const int64_t value = id->get<int64_t>();
  return value >= 0 ? static_cast<uint64_t>(value) : 0;
}

std::optional<std::string> operation_of(const nlohmann::json& message) {
  if (!message.is_object()) return std::nullopt;
  const auto op = message.find("op");
  if (op == message.end() || !op->is_string()) return std::nullopt;
  return op->get<std::string>();
}

// The decoded bytes of a strict Base64url text member; none for anything else.
std::optional<std::vector<uint8_t>> decoded_text(const nlohmann::json* value) {
  if (!value || !value->is_string()) return std::nullopt;
  auto bytes = base64url_decode(value->get_ref<const std::string&>());
  if (!bytes.ok()) return std::nullopt;
  return std::move(bytes.value());
}

const nlohmann::json* member(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

PasskeyRefusal refuse(uint64_t id, const char* name, const char* message) {
  return PasskeyRefusal{id, json_error_result(name, message)};
}

// Tab and number must both match, so a tab cannot cancel a request that another tab started. A
// pending request without a cancellation id cannot be cancelled this way.
std::optional<PasskeyCancel> matching_cancel(const PasskeyRequestContext& context, uint64_t id) {
  if (!context.pending || !context.pending->has_value() || !context.table_present) {
    return std::nullopt;
  }
  const PendingPasskey& pending = **context.pending;
  if (!pending.cancel_id || pending.tab_id != context.tab_id || pending.request_id != id) {
    return std::nullopt;
  }
  return PasskeyCancel{*pending.cancel_id};
}

}  // namespace

PasskeyDecision check_passkey_request(const PasskeyRequestContext& context,
                                      std::string_view text) {
  // The strict reader bounds the depth, so the copy of the options below cannot recurse
  // without limit on the loop thread.
  Result<nlohmann::json> read = json::parse_message(text);
  if (!read) return PasskeyIgnore{};
  const nlohmann::json& message = *read;
  const uint64_t id = request_number(message);
  const std::optional<std::string> op = operation_of(message);
  if (op == "cancel") {
    if (auto cancel = matching_cancel(context, id)) return *cancel;
    return PasskeyIgnore{};
  }
  if (!context.focused) return refuse(id, "NotAllowedError", "The document is not focused.");
  if (context.pending && context.pending->has_value()) {
    return refuse(id, "OperationError", "A request is already pending.");
  }
  nlohmann::json options;
  if (const auto* value = member(message, "options")) options = *value;
  if (op != "get" && op != "create") {
    return refuse(id, "NotSupportedError", "The operation is not supported.");
  }
  const bool create = op == "create";
  const auto origin = passkey_origin_of_url(context.page_url);
  if (!origin) return refuse(id, "SecurityError", "This page cannot use passkeys.");
  auto rp_id = passkey_relying_party_id(options, create, origin->host);
  if (!rp_id) {
    return refuse(id, "SecurityError",
                  "The relying party ID is not a registrable domain suffix of, nor equal to the "
                  "current domain.");
  }
  const auto challenge = decoded_text(member(options, "challenge"));
  if (!challenge) return refuse(id, "TypeError", "The challenge is missing.");
  if (create) {
    const nlohmann::json* user = member(options, "user");
    const auto user_id = user ? decoded_text(member(*user, "id")) : std::nullopt;
    if (!user_id || user_id->empty() || user_id->size() > 64) {
      return refuse(id, "TypeError", "The user ID must be between 1 and 64 bytes.");
    }
  }
  PasskeyAccepted accepted;
  accepted.request_id = id;
  accepted.create = create;
  accepted.origin = origin->origin;
  accepted.rp_id = std::move(*rp_id);
  accepted.client_data_json = build_client_data_json(create, *challenge, origin->origin);
  accepted.options = std::move(options);
  return accepted;
}

}  // namespace kv
