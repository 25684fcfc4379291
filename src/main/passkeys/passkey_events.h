// Room passkeys: the passkey bridge's glue between AppState, content pages and the webauthn
// module.
//
// Passkeys on the host's side: a content page's passkey request is checked and run on a worker,
// and its result is answered to the page that asked. Lives on the event-loop thread.
#pragma once

#include "main/app/app_state.h"
#include "main/loop/event_proxy.h"

namespace kv {

void handle_webauthn_request(AppState& state, WebAuthnRequest event);
void handle_webauthn_result(AppState& state, WebAuthnResult event);

}  // namespace kv
