// Stand-in until passkeys land: requests get no reply (no passkey script is injected, so no page
// sends one), and stray results are dropped.
#include "main/passkeys/passkey_events.h"

namespace kv {

void handle_webauthn_request(AppState&, WebAuthnRequest) {}
void handle_webauthn_result(AppState&, WebAuthnResult) {}

}  // namespace kv
