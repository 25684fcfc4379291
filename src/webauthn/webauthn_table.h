// What the passkey code asks of the system's WebAuthn table besides the operations: whether a
// user-verifying platform authenticator is available, a fresh cancellation id, and the UTF-16
// texts the table takes. Pure over the table; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/webauthn_api.h"
#include "webauthn/pending_passkey.h"

namespace kv {

using WebAuthnApi = platform::WebAuthnApi;

// The availability rule: false without a table; true without asking when the table's version
// is above 3; otherwise the table's answer, true only for a successful call that said yes.
// Callers compute it once per process and keep it.
bool init_platform_authenticator_available(const WebAuthnApi* api);

// A new cancellation id from the table; none without a table or when the call fails.
std::optional<Guid> webauthn_new_cancellation_id(const WebAuthnApi* api);

// UTF-16 code units (surrogate pairs above U+FFFF) followed by one 0 unit. Invalid UTF-8
// sequences become U+FFFD.
platform::WideText utf8_to_wide_nul(std::string_view text);

// Strict UTF-16 to UTF-8: a lone surrogate gives none. A trailing 0 unit ends the text.
std::optional<std::string> wide_to_utf8(std::u16string_view text);

}  // namespace kv
