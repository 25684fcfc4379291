// The host's side of the passkey bridge: requests from content tabs are checked in their fixed
// order and refused at once or run on a worker thread against the system's WebAuthn table; the
// worker's reply goes back only to the tab that asked, while it still shows the asking origin.
#include "main/passkeys/passkey_events.h"

#include <system_error>
#include <thread>
#include <utility>

#include "main/passkeys/passkey_prompt_texts.h"
#include "main/tabs/tabs.h"
#include "webauthn/passkey_bridge_script.h"
#include "webauthn/passkey_operation.h"
#include "webauthn/passkey_origin.h"
#include "webauthn/passkey_reply.h"
#include "webauthn/request_checks.h"
#include "webauthn/webauthn_table.h"

namespace kv {
namespace {

// std::thread throws std::system_error when the system cannot start a thread. Turning that into
// false lets start_request free the slot and answer the page; other exceptions pass through.
bool start_detached(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// Returns a reference to the one static starter, so an assignment through
// set_passkey_thread_starter applies to every later request.
PasskeyThreadStarter& thread_starter() {
  static PasskeyThreadStarter starter = start_detached;
  return starter;
}

// The worker: the operation, then one WebAuthnResult; a post after the loop ended is dropped.
void webauthn_operation_thread(PasskeyJob job, EventProxy proxy) {
  // The job must be run before the next line moves its origin out into the result.
  nlohmann::json reply = run_passkey_job(job);
  (void)proxy.post(WebAuthnResult{std::move(job.origin), std::move(reply), job.tab_id, job.request_id});
}

bool tab_has_focus(const AppState& state, uint64_t tab_id) {
  // The index is checked before it is used: with no tabs open, even index 0 is past the end.
  if (state.active >= state.tabs.size() || state.tabs[state.active].id != tab_id) return false;
  return state.window && state.window->is_foreground();
}

void start_request(AppState& state, uint64_t tab_id, PasskeyAccepted accepted,
                   std::shared_ptr<const WebAuthnApi> api) {
  // Made before the worker exists and kept both in the pending slot and in the job, so
  // cancel_passkey_of_tab can name the operation while it runs on the other thread.
  const std::optional<Guid> cancel_id = webauthn_new_cancellation_id(api.get());
  state.pending_passkey = PendingPasskey{tab_id, accepted.request_id, cancel_id};
  PasskeyJob job;
  job.cancel_id = cancel_id;
  job.origin = std::move(accepted.origin);
  job.rp_id = std::move(accepted.rp_id);
  job.client_data_json = std::move(accepted.client_data_json);
  job.options = std::move(accepted.options);
  job.create = accepted.create;
  job.api = std::move(api);
  job.window = state.window.get();
  job.tab_id = tab_id;
  job.request_id = accepted.request_id;
  // The site is read from the job because accepted.rp_id has already been moved from.
  job.prompts = passkey_prompt_texts(
      interface_language_choices(state.settings, state.platform->system().locale_language()), job.rp_id);
  // Mutable because the body moves the job and proxy out of its own captures, so a starter must
  // run it at most once.
  auto body = [job = std::move(job), proxy = state.proxy]() mutable {
    webauthn_operation_thread(std::move(job), std::move(proxy));
  };
  if (thread_starter()(std::move(body))) return;
  // Without its worker the request would hold the one-at-a-time slot for ever.
  state.pending_passkey.reset();
  deliver_webauthn_result(state.tabs, tab_id, accepted.request_id,
                          json_error_result("UnknownError", "The request failed."));
}

}  // namespace

void set_passkey_thread_starter(PasskeyThreadStarter starter) {
  // An empty starter restores the default one; calling an empty std::function in start_request
  // would throw.
  thread_starter() = starter ? std::move(starter) : PasskeyThreadStarter(start_detached);
}

void handle_webauthn_request(AppState& state, WebAuthnRequest event) {
  // Shared ownership travels with the job, so the worker keeps the table alive for as long as it
  // needs it.
  std::shared_ptr<const WebAuthnApi> api = state.platform->webauthn_api();
  PasskeyRequestContext context;
  context.tab_id = event.tab_id;
  context.page_url = event.url;
  context.focused = tab_has_focus(state, event.tab_id);
  context.pending = &state.pending_passkey;
  context.table_present = api != nullptr;
  PasskeyDecision decision = check_passkey_request(context, event.message);
  // A cancel gets no reply here and leaves pending_passkey set. The slot is freed once the worker
  // posts its result.
  if (auto* cancel = std::get_if<PasskeyCancel>(&decision)) {
    if (api && api->cancel_current_operation) (void)api->cancel_current_operation(cancel->cancel_id);
  } else if (auto* refusal = std::get_if<PasskeyRefusal>(&decision)) {
    deliver_webauthn_result(state.tabs, event.tab_id, refusal->request_id, refusal->reply);
  } else if (auto* accepted = std::get_if<PasskeyAccepted>(&decision)) {
    start_request(state, event.tab_id, std::move(*accepted), std::move(api));
  }
}

void handle_webauthn_result(AppState& state, WebAuthnResult event) {
  // The slot is freed before the tab is looked up, so a closed or navigated tab cannot keep it
  // taken. Both ids must match: with request 3 of tab 7 pending, a late result for request 2 of
  // tab 7 leaves the slot alone.
  if (state.pending_passkey && state.pending_passkey->tab_id == event.tab_id &&
      state.pending_passkey->request_id == event.request_id) {
    state.pending_passkey.reset();
  }
  Tab* tab = find_tab(state, event.tab_id);
  if (!tab) return;
  // The address is read afresh because the tab may have navigated while the worker ran. Without an
  // address, or with one that yields no origin, the reply is dropped.
  std::optional<std::string> url = tab->view->current_url();
  if (!url) return;
  const auto origin = passkey_origin_of_owned_url(std::move(*url));
  if (!origin || origin->origin != event.origin) return;
  deliver_webauthn_result(state.tabs, event.tab_id, event.request_id, event.reply);
}

void deliver_webauthn_result(std::vector<Tab>& tabs, uint64_t tab_id, uint64_t request_id,
                             const nlohmann::json& reply) {
  for (Tab& tab : tabs) {
    if (tab.id != tab_id) continue;
    tab.view->run_script(webauthn_reply_script(request_id, reply));
    return;
  }
}

void cancel_passkey_of_tab(AppState& state, uint64_t tab_id) {
  if (!state.pending_passkey || state.pending_passkey->tab_id != tab_id) return;
  // With no cancellation id the operation cannot be named, so it runs to its end and holds the
  // slot until then. Even after a cancel, the slot is left for handle_webauthn_result to clear.
  if (!state.pending_passkey->cancel_id) return;
  const auto api = state.platform->webauthn_api();
  if (api && api->cancel_current_operation) {
    (void)api->cancel_current_operation(*state.pending_passkey->cancel_id);
  }
}

std::optional<PasskeyTabScripts> passkey_tab_scripts(AppState& state) {
  const auto api = state.platform->webauthn_api();
  if (!api) return std::nullopt;
  // Tests whether an answer is stored, not whether it is true: a stored false is reused for later
  // tabs as well.
  if (!state.passkey_platform_authenticator) {
    state.passkey_platform_authenticator = init_platform_authenticator_available(api.get());
  }
  return PasskeyTabScripts{passkey_bridge_script(*state.passkey_platform_authenticator),
                           std::string(passkey_relay_script())};
}

}  // namespace kv
