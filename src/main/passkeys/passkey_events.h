// Room passkeys: the passkey bridge's glue between AppState, content pages and the webauthn
// module.
//
// Passkeys on the host's side: a content page's passkey request is checked and run on a worker,
// and its result is answered to the page that asked. Lives on the event-loop thread.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "main/app/app_state.h"
#include "main/loop/event_proxy.h"

namespace kv {

void handle_webauthn_request(AppState& state, WebAuthnRequest event);
void handle_webauthn_result(AppState& state, WebAuthnResult event);

// Runs the reply script in the first tab with this id; nothing when there is none.
void deliver_webauthn_result(std::vector<Tab>& tabs, uint64_t tab_id, uint64_t request_id,
                             const nlohmann::json& reply);

// The pending request of this tab is abandoned (the tab closed, or its top frame committed a
// new document): its operation is cancelled, so that it ends and frees the one-at-a-time slot.
void cancel_passkey_of_tab(AppState& state, uint64_t tab_id);

// The bridge for a new content tab (with the availability flag, computed once) and the relay
// for its page hook; none when the system has no WebAuthn table.
struct PasskeyTabScripts {
  std::string bridge;
  std::string relay;
};
std::optional<PasskeyTabScripts> passkey_tab_scripts(AppState& state);

// Starts a detached worker running `body`; false when no thread could be started. Replaceable
// so that a test can make the start fail.
using PasskeyThreadStarter = std::function<bool(std::function<void()> body)>;
void set_passkey_thread_starter(PasskeyThreadStarter starter);

}  // namespace kv
