/*
 * Translates the JSON options of a passkey request into the values and structures the platform
 * calls take. Members are reached through a lookup that gives null for anything absent, and the
 * text test accepts that null, so a missing or wrongly typed option falls through to its default
 * without an error. Credential lists are read one usable descriptor at a time by an index that the
 * caller keeps.
 */
#include "webauthn/operation_options.h"

#include <algorithm>
#include <limits>

#include "base/crypto/base64.h"
#include "webauthn/webauthn_table.h"

namespace kv {

// The result points into `object` and is valid only while that stays alive and unchanged. A
// non-object gives null, so lookups can be chained.
const nlohmann::json* json_member(const nlohmann::json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

std::optional<std::string> json_text_at(const nlohmann::json& value, const char* pointer) {
  // Walks the pointer by hand (object members only): the library's lookup throws on a token
  // that is not an array index, and the pointers used here name no array elements.
  const nlohmann::json* at = &value;
  std::string rest(pointer);
  // "/rp/id" loses its slash, yields the token "rp" and leaves "/id"; the next round yields "id"
  // and leaves nothing. An empty pointer names `value` itself.
  while (!rest.empty()) {
    rest.erase(0, 1);
    const std::size_t slash = rest.find('/');
    const std::string token = rest.substr(0, slash);
    at = json_member(*at, token.c_str());
    if (!at) return std::nullopt;
    rest = slash == std::string::npos ? std::string() : rest.substr(slash);
  }
  if (!at->is_string()) return std::nullopt;
  return at->get<std::string>();
}

namespace {

// Type is checked before get_ref, which throws on a mismatch.
bool is_text(const nlohmann::json* value, const char* text) {
  return value && value->is_string() && value->get_ref<const std::string&>() == text;
}

// Unknown names and elements that are not strings add no bit, and a repeated name changes nothing.
uint32_t transport_bits(const nlohmann::json* transports) {
  if (!transports || !transports->is_array()) return 0;
  uint32_t bits = 0;
  for (const auto& name : *transports) {
    if (is_text(&name, "usb")) bits |= platform::kTransportUsb;
    if (is_text(&name, "nfc")) bits |= platform::kTransportNfc;
    if (is_text(&name, "ble")) bits |= platform::kTransportBle;
    if (is_text(&name, "internal")) bits |= platform::kTransportInternal;
    if (is_text(&name, "hybrid")) bits |= platform::kTransportHybrid;
  }
  return bits;
}

// A whole number as a signed 64-bit value; none for fractions and for unsigned values above
// the signed range.
std::optional<int64_t> whole_number(const nlohmann::json* value) {
  if (!value || !value->is_number_integer()) return std::nullopt;
  // The JSON parser stores non-negative whole numbers as unsigned, so values above the signed
  // range are caught here, before a conversion could make them negative.
  if (value->is_number_unsigned()) {
    const uint64_t number = value->get<uint64_t>();
    if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(number);
  }
  return value->get<int64_t>();
}

}  // namespace

// Expects `list` to be an array, as webauthn_credential_list checks beforehand; indexing an object
// by number would throw.
std::optional<platform::WebAuthnCredentialEx> read_credential_descriptor(
    const nlohmann::json& list, std::size_t& next) {
  while (next < list.size()) {
    // The index moves before the checks, so a skipped element is not met again and the next call
    // resumes after the returned one.
    const nlohmann::json& element = list[next++];
    if (!is_text(json_member(element, "type"), "public-key")) continue;
    const nlohmann::json* id = json_member(element, "id");
    if (!id || !id->is_string()) continue;
    auto bytes = base64url_decode(id->get_ref<const std::string&>());
    if (!bytes.ok() || bytes->empty()) continue;
    platform::WebAuthnCredentialEx credential;
    credential.id = std::move(bytes.value());
    credential.credential_type = utf8_to_wide_nul("public-key");
    credential.transports = transport_bits(json_member(element, "transports"));
    return credential;
  }
  return std::nullopt;
}

std::vector<platform::WebAuthnCredentialEx> webauthn_credential_list(const nlohmann::json* value) {
  std::vector<platform::WebAuthnCredentialEx> list;
  if (!value || !value->is_array()) return list;
  std::size_t next = 0;
  // The limit counts accepted descriptors, not array elements: unusable entries take up no room.
  while (list.size() < kMostListedCredentials) {
    auto credential = read_credential_descriptor(*value, next);
    if (!credential) break;
    list.push_back(std::move(*credential));
  }
  return list;
}

uint32_t webauthn_timeout_ms(const nlohmann::json& options) {
  const nlohmann::json* timeout = json_member(options, "timeout");
  if (!timeout || !timeout->is_number_integer()) return 300000;
  if (timeout->is_number_unsigned()) {
    // Clamping comes before the narrowing cast. 4294967296 gives 600000 this way; cast first, it
    // would become 0. Likewise 1000 is raised to 15000.
    return static_cast<uint32_t>(std::clamp<uint64_t>(timeout->get<uint64_t>(), 15000, 600000));
  }
  const int64_t value = timeout->get<int64_t>();
  // Negative values take the default, not the lower bound: -1 gives 300000.
  if (value < 0) return 300000;
  return static_cast<uint32_t>(std::clamp<int64_t>(value, 15000, 600000));
}

uint32_t webauthn_user_verification(const nlohmann::json* value) {
  if (is_text(value, "required")) return platform::kUserVerificationRequired;
  if (is_text(value, "discouraged")) return platform::kUserVerificationDiscouraged;
  return platform::kUserVerificationPreferred;
}

std::vector<int32_t> webauthn_algorithms(const nlohmann::json& options) {
  std::vector<int64_t> listed;
  const nlohmann::json* params = json_member(options, "pubKeyCredParams");
  if (params && params->is_array()) {
    for (const auto& entry : *params) {
      if (!is_text(json_member(entry, "type"), "public-key")) continue;
      if (auto alg = whole_number(json_member(entry, "alg"))) listed.push_back(*alg);
    }
  }
  // The fallback looks at what was listed before the 32-bit filter. A page that names only
  // oversized algorithms therefore gets an empty result, not the defaults.
  if (listed.empty()) listed = {-7, -257};
  std::vector<int32_t> fitting;
  for (int64_t alg : listed) {
    if (alg >= std::numeric_limits<int32_t>::min() && alg <= std::numeric_limits<int32_t>::max()) {
      fitting.push_back(static_cast<int32_t>(alg));
    }
  }
  return fitting;
}

AuthenticatorSelection webauthn_authenticator_selection(const nlohmann::json& options) {
  AuthenticatorSelection selection;
  const nlohmann::json* value = json_member(options, "authenticatorSelection");
  if (!value || !value->is_object()) return selection;
  const nlohmann::json* attachment = json_member(*value, "authenticatorAttachment");
  if (is_text(attachment, "platform")) selection.attachment = platform::kAttachmentPlatform;
  if (is_text(attachment, "cross-platform")) {
    selection.attachment = platform::kAttachmentCrossPlatform;
  }
  const nlohmann::json* resident = json_member(*value, "residentKey");
  // A textual residentKey overrides the older boolean, even when its value is neither of the two
  // tested: "discouraged" beside a true requireResidentKey leaves both flags false. The boolean
  // counts only if residentKey is absent or not a string.
  if (resident && resident->is_string()) {
    selection.require_resident_key = is_text(resident, "required");
    selection.resident_key_preferred = is_text(resident, "preferred");
  } else if (const nlohmann::json* legacy = json_member(*value, "requireResidentKey");
             legacy && legacy->is_boolean()) {
    selection.require_resident_key = legacy->get<bool>();
  }
  // This runs even without a userVerification member, as the null then maps to preferred.
  selection.user_verification = webauthn_user_verification(json_member(*value, "userVerification"));
  return selection;
}

uint32_t webauthn_attestation(const nlohmann::json& options) {
  const nlohmann::json* value = json_member(options, "attestation");
  if (is_text(value, "direct") || is_text(value, "enterprise")) return platform::kAttestationDirect;
  if (is_text(value, "indirect")) return platform::kAttestationIndirect;
  return platform::kAttestationNone;
}

}  // namespace kv
