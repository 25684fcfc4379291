// Status codes of the security-key table: libfido2's FIDO_ERR_* codes carried as negative
// statuses, a few of the table's own, and the names the table gives them.
#pragma once

#include <string>

#include "platform/webauthn_api.h"

namespace kv::platform::gtk {

// A libfido2 result as a status: 0 for FIDO_OK, negative for every error.
WebAuthnStatus fido_status(int fido_error);

// The table's own failures.
inline constexpr WebAuthnStatus kNoPlatformAuthenticator = -0x200001;  // "NotAllowedError"
inline constexpr WebAuthnStatus kKeyLacksFeature = -0x200002;          // "ConstraintError"
inline constexpr WebAuthnStatus kNoKeyInTime = -0x200003;              // "NotAllowedError"
inline constexpr WebAuthnStatus kCancelled = -0x200004;                // "NotAllowedError"

// The DOMException-style name of a status.
std::u16string fido_error_name(WebAuthnStatus status);

}  // namespace kv::platform::gtk
