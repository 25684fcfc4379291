// The results of background work that reach the UI page as one narrow message each:
// suggestions, find in page, snapshots, site information, import and passkeys. Lives on the
// event-loop thread.
#pragma once

#include <cstdint>
#include <string>

#include "main/app_state.h"
#include "main/event_proxy.h"

namespace kv {

void handle_suggestions_ready(AppState& state, SuggestionsReady event);
void handle_find_result(AppState& state, FindResult event);
void handle_snapshot_captured(AppState& state, SnapshotCaptured event);
void handle_site_info_ready(AppState& state, SiteInfoReady event);
void handle_import_sources_found(AppState& state, ImportSourcesFound event);
void handle_import_done(AppState& state, ImportDone event);
void handle_webauthn_request(AppState& state, WebAuthnRequest event);
void handle_webauthn_result(AppState& state, WebAuthnResult event);

// The UI page's requests that start that work.
// "overlay" with "float": a picture of the tab; the result always arrives as one
// SnapshotCaptured with request number `seq`, without an image when the capture failed.
void tab_capture_snapshot(Tab& tab, const EventProxy& proxy, uint64_t seq);
// SnapshotCaptured without an image, at once (no tab to take a picture of).
void post_snapshot_event(const EventProxy& proxy, uint64_t seq);
// "find": counts and selects the next match in the active tab; the answer arrives as FindResult.
void find_in_page(AppState& state, const std::string& query, bool backwards);
// "findClose": clears the active tab's selection and gives it the focus back.
void close_find_in_page(AppState& state);
// "siteInfo": probes the site's certificate on a worker; the answer arrives as SiteInfoReady.
void request_site_info(AppState& state, const std::string& url);
// "importSources": looks for other browsers' profiles on a worker (ImportSourcesFound).
void start_import_source_scan(AppState& state);
// What an import run reads from the source.
struct ImportChoice {
  bool bookmarks = false;
  bool history = false;
  bool downloads = false;
};
// "import": one run at a time, and only with something chosen; the answer arrives as ImportDone.
void start_import(AppState& state, const std::string& source_id, ImportChoice choice);

}  // namespace kv
