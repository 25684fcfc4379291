// The Linux WebAuthn table: the nine entry points over libfido2, for CTAP2 security keys on
// USB. There is no platform authenticator. What the desktop API would do itself is done here:
// the attestation object is encoded, cancellation ids are emulated, and the prompts (insert and
// touch the key, its PIN, the choice of account) are small GTK dialogs on the loop thread while
// the worker waits.
#pragma once

#include <memory>

#include "platform/webauthn_api.h"

namespace kv::platform::gtk {

// Initialises libfido2 and builds the table; called once per process.
std::shared_ptr<const WebAuthnApi> load_fido_webauthn_api();

}  // namespace kv::platform::gtk
