#include "webauthn/passkey_operation.h"

#include "base/crypto/base64.h"
#include "webauthn/credential_public_key.h"
#include "webauthn/error_mapping.h"
#include "webauthn/operation_options.h"
#include "webauthn/webauthn_table.h"

namespace kv {
namespace {

// Both paths give this for a call that reported success but left out bytes a credential cannot do
// without.
constexpr const char* kEmptyResponse = "The authenticator returned an empty response.";

// The argument is a bit mask, and the internal bit wins: internal and usb together give
// "platform". Zero, which the callers also pass when the result is too old to carry a transport,
// gives null.
nlohmann::json attachment_of(uint32_t used_transport) {
  if (used_transport & platform::kTransportInternal) return "platform";
  if (used_transport != 0) return "cross-platform";
  return nullptr;
}

// The table's order decides the order of the names, so a mask of ble and usb gives ["usb","ble"].
// Bits without a name are dropped, and zero gives an empty array, not null.
nlohmann::json transport_names(uint32_t used_transport) {
  static constexpr std::pair<const char*, uint32_t> kNames[] = {
      {"usb", platform::kTransportUsb},   {"nfc", platform::kTransportNfc},
      {"ble", platform::kTransportBle},   {"hybrid", platform::kTransportHybrid},
      {"internal", platform::kTransportInternal}};
  nlohmann::json names = nlohmann::json::array();
  for (const auto& [name, bit] : kNames) {
    if (used_transport & bit) names.push_back(name);
  }
  return names;
}

// Turns an empty list into none, so the options say "no list" rather than carry a list without
// entries.
std::optional<std::vector<platform::WebAuthnCredentialEx>> non_empty(
    std::vector<platform::WebAuthnCredentialEx> list) {
  if (list.empty()) return std::nullopt;
  return list;
}

// The id comes from the job, where it has passed the relying-party check, and not from the page's
// options. The display name is the page's own, with the id in its place when the name is missing
// or empty.
platform::WebAuthnRpEntity relying_party(const PasskeyJob& job) {
  platform::WebAuthnRpEntity rp;
  rp.id = utf8_to_wide_nul(job.rp_id);
  const auto name = json_text_at(job.options, "/rp/name");
  rp.name = utf8_to_wide_nul(name && !name->empty() ? *name : job.rp_id);
  return rp;
}

// An id that is missing or does not decode leaves user.id empty instead of failing here;
// check_passkey_request has already refused a create whose id is not 1 to 64 bytes. Missing names
// become texts holding just the closing 0 unit.
platform::WebAuthnUserEntity user_entity(const PasskeyJob& job) {
  platform::WebAuthnUserEntity user;
  if (auto id = json_text_at(job.options, "/user/id")) {
    if (auto bytes = base64url_decode(*id); bytes.ok()) user.id = std::move(bytes.value());
  }
  user.name = utf8_to_wide_nul(json_text_at(job.options, "/user/name").value_or(""));
  user.display_name = utf8_to_wide_nul(json_text_at(job.options, "/user/displayName").value_or(""));
  return user;
}

// Keeps the order in which webauthn_algorithms returns the algorithms.
std::vector<platform::WebAuthnCoseParameter> cose_parameters(const nlohmann::json& options) {
  std::vector<platform::WebAuthnCoseParameter> parameters;
  for (int32_t alg : webauthn_algorithms(options)) {
    platform::WebAuthnCoseParameter parameter;
    parameter.credential_type = utf8_to_wide_nul("public-key");
    parameter.alg = alg;
    parameters.push_back(std::move(parameter));
  }
  return parameters;
}

platform::WebAuthnMakeCredentialOptions make_options(const PasskeyJob& job) {
  const AuthenticatorSelection selection = webauthn_authenticator_selection(job.options);
  platform::WebAuthnMakeCredentialOptions options;
  options.version = job.api->api_version < 3 ? 3 : 4;
  options.timeout_ms = webauthn_timeout_ms(job.options);
  options.authenticator_attachment = selection.attachment;
  options.require_resident_key = selection.require_resident_key;
  options.user_verification = selection.user_verification;
  options.attestation = webauthn_attestation(job.options);
  options.cancellation_id = job.cancel_id;
  options.exclude_list =
      non_empty(webauthn_credential_list(json_member(job.options, "excludeCredentials")));
  options.prefer_resident_key = job.api->api_version >= 3 && selection.resident_key_preferred;
  options.prompts = job.prompts;
  return options;
}

// Answers credProps only when the page asked for it with a literal true: {"credProps":true} and a
// resident key give {"credProps":{"rk":true}}. A request without it, or with another value such as
// 1, gives an empty object.
nlohmann::json client_extension_results(const nlohmann::json& options, bool resident_key) {
  nlohmann::json results = nlohmann::json::object();
  const nlohmann::json* extensions = json_member(options, "extensions");
  const nlohmann::json* cred_props = extensions ? json_member(*extensions, "credProps") : nullptr;
  if (cred_props && cred_props->is_boolean() && cred_props->get<bool>()) {
    results["credProps"] = {{"rk", resident_key}};
  }
  return results;
}

std::variant<nlohmann::json, ErrorPair> get_assertion(const PasskeyJob& job,
                                                      const platform::WebAuthnClientData& client_data,
                                                      const std::string& client_data_b64) {
  const WebAuthnApi& api = *job.api;
  platform::WebAuthnGetAssertionOptions options;
  options.version = 4;
  options.timeout_ms = webauthn_timeout_ms(job.options);
  options.user_verification = webauthn_user_verification(json_member(job.options, "userVerification"));
  options.cancellation_id = job.cancel_id;
  options.prompts = job.prompts;
  options.allow_list =
      non_empty(webauthn_credential_list(json_member(job.options, "allowCredentials")));
  platform::WebAuthnAssertion* assertion = nullptr;
  const platform::WebAuthnStatus status =
      api.get_assertion(job.window, utf8_to_wide_nul(job.rp_id), client_data, options, &assertion);
  if (status < 0 || !assertion) {
    if (assertion) api.free_assertion(assertion);
    return webauthn_error_to_dom_exception(api, status);
  }
  const std::vector<uint8_t> auth_data = assertion->authenticator_data;
  const std::vector<uint8_t> signature = assertion->signature;
  const std::vector<uint8_t> credential_id = assertion->credential_id;
  const std::vector<uint8_t> user_id = assertion->user_id;
  const uint32_t used_transport = assertion->version >= 5 ? assertion->used_transport : 0;
  api.free_assertion(assertion);
  if (signature.empty() || credential_id.empty()) return error_pair_new("UnknownError", kEmptyResponse);
  nlohmann::json response = nlohmann::json::object();
  response["authenticatorData"] = base64url_encode(auth_data);
  response["clientDataJSON"] = client_data_b64;
  response["signature"] = base64url_encode(signature);
  response["userHandle"] = user_id.empty() ? nlohmann::json(nullptr)
                                           : nlohmann::json(base64url_encode(user_id));
  nlohmann::json cred = nlohmann::json::object();
  cred["authenticatorAttachment"] = attachment_of(used_transport);
  cred["clientExtensionResults"] = nlohmann::json::object();
  cred["id"] = base64url_encode(credential_id);
  cred["response"] = std::move(response);
  return cred;
}

}  // namespace

// The create path, with the same precondition as get_assertion: job.api must not be null. The
// options stay in a local because require_resident_key is needed again after the call.
std::variant<nlohmann::json, ErrorPair> webauthn_make_credential(
    const PasskeyJob& job, const platform::WebAuthnClientData& client_data,
    const std::string& client_data_b64) {
  const WebAuthnApi& api = *job.api;
  const platform::WebAuthnMakeCredentialOptions options = make_options(job);
  platform::WebAuthnCredentialAttestation* attestation = nullptr;
  // The entities and parameters are temporaries that live until the end of this full expression,
  // so they outlast the call that reads them.
  const platform::WebAuthnStatus status =
      api.make_credential(job.window, relying_party(job), user_entity(job),
                          cose_parameters(job.options), client_data, options, &attestation);
  if (status < 0 || !attestation) {
    if (attestation) api.free_credential_attestation(attestation);
    return webauthn_error_to_dom_exception(api, status);
  }
  const std::vector<uint8_t> auth_data = attestation->authenticator_data;
  const std::vector<uint8_t> attestation_object = attestation->attestation_object;
  const std::vector<uint8_t> credential_id = attestation->credential_id;
  // Each field is read only from the attestation version that has it: the transport from 3, the
  // resident key flag from 4. For a version 3 result the transport is real, but credProps reports
  // what the request required, not what the authenticator did.
  const uint32_t used_transport = attestation->version >= 3 ? attestation->used_transport : 0;
  const bool resident_key =
      attestation->version >= 4 ? attestation->resident_key : options.require_resident_key;
  // Last use of the attestation; everything after this line works on the copies above.
  api.free_credential_attestation(attestation);
  if (attestation_object.empty() || credential_id.empty()) {
    return error_pair_new("UnknownError", kEmptyResponse);
  }
  // The key's own algorithm whenever its COSE map carries one, even when the key is of a kind
  // that is not encoded; -7 only when there is no key at all.
  const auto key = credential_public_key(auth_data);
  nlohmann::json response = nlohmann::json::object();
  response["attestationObject"] = base64url_encode(attestation_object);
  response["authenticatorData"] = base64url_encode(auth_data);
  response["clientDataJSON"] = client_data_b64;
  response["publicKey"] = key && key->spki ? nlohmann::json(base64url_encode(*key->spki))
                                           : nlohmann::json(nullptr);
  response["publicKeyAlgorithm"] = key ? key->algorithm : -7;
  response["transports"] = transport_names(used_transport);
  nlohmann::json cred = nlohmann::json::object();
  cred["authenticatorAttachment"] = attachment_of(used_transport);
  cred["clientExtensionResults"] = client_extension_results(job.options, resident_key);
  cred["id"] = base64url_encode(credential_id);
  cred["response"] = std::move(response);
  return cred;
}

// Failures of the call and empty results come back as an ordinary reply with "ok" false, so the
// caller has one kind of value to hand to the page.
nlohmann::json run_passkey_job(const PasskeyJob& job) {
  // Must come first, since both paths dereference the table.
  if (!job.api) {
    return json_error_result("NotSupportedError", "Passkeys are not available on this device.");
  }
  platform::WebAuthnClientData client_data;
  client_data.version = 1;
  client_data.json = job.client_data_json;
  client_data.hash_alg_id = utf8_to_wide_nul("SHA-256");
  // Encodes the very bytes given to the table. The authenticator's signature covers a hash of
  // them, so a relying party that decodes clientDataJSON and hashes it must find the same bytes;
  // serialising the JSON anew could break the match.
  const std::string client_data_b64 = base64url_encode(
      std::span(reinterpret_cast<const uint8_t*>(job.client_data_json.data()),
                job.client_data_json.size()));
  auto outcome = job.create ? webauthn_make_credential(job, client_data, client_data_b64)
                            : get_assertion(job, client_data, client_data_b64);
  // The variant holds either the error pair or the credential, so once this test has failed the
  // std::get below cannot throw.
  if (auto* error = std::get_if<ErrorPair>(&outcome)) {
    return json_error_result(error->name, error->message);
  }
  nlohmann::json reply = nlohmann::json::object();
  reply["ok"] = true;
  reply["create"] = job.create;
  reply["cred"] = std::move(std::get<nlohmann::json>(outcome));
  return reply;
}

}  // namespace kv
