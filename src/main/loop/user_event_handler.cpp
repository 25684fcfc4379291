// The dispatch of every UserEvent to its handler.
#include "main/loop/user_event_handler.h"

#include <type_traits>

#include "main/import/import_events.h"
#include "main/omnibox/omnibox_commands.h"
#include "main/passkeys/passkey_events.h"
#include "main/siteinfo/site_info_events.h"
#include "main/tabs/find_and_snapshot.h"
#include "main/downloads/download_list.h"
#include "main/extensions/extension_events.h"
#include "main/tabs/tabs.h"
#include "main/ui/ui_commands.h"
#include "main/update/update_events.h"

namespace kv {

namespace {

// Inherits from all the lambdas it is built from, so one object carries all their call operators.
// The using-declaration puts those operators into one overload set; without it, a call would be
// ambiguous between the base classes.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};
// Lets the braces in handle_user_event deduce the base list from the lambdas, whose types have no
// names to write out.
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace

// Takes the event by value, so each handler can move strings and vectors out of it. The handler
// has returned before the queue's next event is popped, since EventLoop::drain calls this through
// run_loop_event one event at a time.
void handle_user_event(AppState& state, UserEvent event) {
  // The lambda is picked by its parameter type, not by its place in the list: an event at index 11
  // holds a FindResult and reaches handle_find_result. std::visit needs a match for every
  // alternative, so a type added to UserEvent without a lambda here does not compile. Events
  // passed on without a move hold only numbers and flags, where a copy costs nothing extra.
  std::visit(
      Overloaded{
          [&](UiMessage e) { handle_ui_message(state, e.text); },
          [&](PageMessage e) { handle_page_message(state, std::move(e)); },
          [&](WebAuthnRequest e) { handle_webauthn_request(state, std::move(e)); },
          [&](WebAuthnResult e) { handle_webauthn_result(state, std::move(e)); },
          [&](UrlChanged e) { handle_url_changed(state, std::move(e)); },
          [&](TitleChanged e) { handle_title_changed(state, std::move(e)); },
          [&](SearchRequested e) { handle_search_requested(state, std::move(e)); },
          [&](OpenInNewTab e) { handle_open_in_new_tab(state, std::move(e)); },
          [&](DownloadStarted e) { handle_download_started(state, std::move(e)); },
          [&](DownloadFinished e) { handle_download_finished(state, std::move(e)); },
          [&](SuggestionsReady e) { handle_suggestions_ready(state, std::move(e)); },
          [&](FindResult e) { handle_find_result(state, e); },
          [&](DeferredTick) { handle_deferred_tick(state); },
          [&](UpdateCheckTick) { handle_update_check_tick(state); },
          [&](UpdateCheckResult e) { handle_update_check_result(state, std::move(e)); },
          [&](UpdateProgress e) { handle_update_progress(state, e); },
          [&](UpdateInstalled e) { handle_update_installed(state, std::move(e)); },
          [&](SiteInfoReady e) { handle_site_info_ready(state, std::move(e)); },
          [&](OpenFromSecondInstance e) { handle_open_from_second_instance(state, std::move(e)); },
          [&](CatalogLoaded e) { handle_catalog_loaded(state, std::move(e)); },
          [&](ExtensionInstallDone e) { handle_extension_install_done(state, std::move(e)); },
          [&](ExtensionLoaded e) { handle_extension_loaded(state, std::move(e)); },
          [&](ExtensionRemoved e) { handle_extension_removed(state, std::move(e)); },
          [&](TabStateChanged e) { handle_tab_state_changed(state, e); },
          [&](SnapshotCaptured e) { handle_snapshot_captured(state, std::move(e)); },
          [&](ImportSourcesFound e) { handle_import_sources_found(state, std::move(e)); },
          [&](ImportDone e) { handle_import_done(state, std::move(e)); },
      },
      std::move(event));
}

}  // namespace kv
