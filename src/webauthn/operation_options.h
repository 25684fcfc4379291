// How a page's passkey options map onto the table's structures: credential lists, the time-out,
// user verification, algorithms, the authenticator selection and attestation. Pure.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/webauthn_api.h"

namespace kv {

inline constexpr std::size_t kMostListedCredentials = 256;

// The next usable descriptor of `list` from index `next` (moved past it): an object of type
// "public-key" whose "id" decodes as strict Base64url to at least one byte.
std::optional<platform::WebAuthnCredentialEx> read_credential_descriptor(
    const nlohmann::json& list, std::size_t& next);

// At most 256 usable descriptors of an array; empty for anything else.
std::vector<platform::WebAuthnCredentialEx> webauthn_credential_list(const nlohmann::json* value);

// 15,000 ... 600,000 ms for a non-negative whole "timeout", else 300,000.
uint32_t webauthn_timeout_ms(const nlohmann::json& options);

// "required" 1, "discouraged" 3, anything else 2 (exact, case-sensitive).
uint32_t webauthn_user_verification(const nlohmann::json* value);

// The page's public-key algorithms in order (-7 and -257 when it lists none), then only those
// that fit in 32 bits.
std::vector<int32_t> webauthn_algorithms(const nlohmann::json& options);

struct AuthenticatorSelection {
  uint32_t attachment = platform::kAttachmentAny;
  bool require_resident_key = false;
  bool resident_key_preferred = false;
  uint32_t user_verification = platform::kUserVerificationPreferred;
};
AuthenticatorSelection webauthn_authenticator_selection(const nlohmann::json& options);

// "direct" and "enterprise" 3, "indirect" 2, anything else 1 (none).
uint32_t webauthn_attestation(const nlohmann::json& options);

// The member `name` of an object, or null.
const nlohmann::json* json_member(const nlohmann::json& object, const char* name);
// The text at a JSON pointer, or none.
std::optional<std::string> json_text_at(const nlohmann::json& value, const char* pointer);

}  // namespace kv
