// The page side of the passkey bridge, and the relay that carries its messages to the host.
//
// The bridge runs in the top frame's own script world, where the page sees it: it provides
// navigator.credentials.create and get for public-key requests (and, where the engine has no
// WebAuthn of its own, the classes pages test for), posts each request as the JSON message the
// host checks, and turns the host's reply, handed to window.__kvWebAuthn, into a credential or
// an exception. It reaches the host only through the relay, a script of the top frame's
// isolated world beside the page hook, which forwards the bridge's messages that the top window
// posted to itself, never another frame's.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// The bridge's text with its one placeholder "__UV__".
std::string_view passkey_bridge_script_template();
// The bridge with "__UV__" replaced by "true" or "false".
std::string passkey_bridge_script(bool platform_authenticator_available);
// The relay, for the isolated world.
std::string_view passkey_relay_script();

}  // namespace kv
