// The system's error names mapped onto the DOMException names and messages pages receive.
#pragma once

#include "platform/webauthn_api.h"
#include "webauthn/passkey_reply.h"

namespace kv {

// Asks the table for the status's name (strict UTF-16; invalid counts as none) and maps it.
ErrorPair webauthn_error_to_dom_exception(const platform::WebAuthnApi& api,
                                          platform::WebAuthnStatus status);

}  // namespace kv
