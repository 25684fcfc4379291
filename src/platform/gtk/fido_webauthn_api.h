// The Linux WebAuthn table: the nine entry points over libfido2, for CTAP2 security keys on
// USB. There is no platform authenticator. What the desktop API would do itself is done here:
// the attestation object is encoded, cancellation ids are emulated, and the prompts (insert and
// touch the key, its PIN, the choice of account) are small GTK dialogs on the loop thread while
// the worker waits.
#pragma once

#include <fido.h>

#include <functional>
#include <memory>

#include "platform/gtk/fido_prompts.h"
#include "platform/webauthn_api.h"

namespace kv::platform::gtk {

// What the table takes from outside; tests give it a scripted key and scripted prompts.
struct FidoTableParts {
  std::shared_ptr<KeyPrompts> prompts;  // null: the GTK dialogs
  // An opened FIDO2 key, which the table closes and frees; null when none is plugged in.
  // Null: the first FIDO2 key among libfido2's HID devices.
  std::function<fido_dev_t*()> find_key;
};

// Initialises libfido2 and builds the table; called once per process.
std::shared_ptr<const WebAuthnApi> load_fido_webauthn_api();
std::shared_ptr<const WebAuthnApi> make_fido_webauthn_api(FidoTableParts parts);

}  // namespace kv::platform::gtk
