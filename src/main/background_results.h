// The results of background work that reach the UI page as one narrow message each:
// suggestions, find in page, snapshots, site information, import and passkeys. Lives on the
// event-loop thread.
#pragma once

#include "main/app_state.h"

namespace kv {

void handle_suggestions_ready(AppState& state, SuggestionsReady event);
void handle_find_result(AppState& state, FindResult event);
void handle_snapshot_captured(AppState& state, SnapshotCaptured event);
void handle_site_info_ready(AppState& state, SiteInfoReady event);
void handle_import_sources_found(AppState& state, ImportSourcesFound event);
void handle_import_done(AppState& state, ImportDone event);
void handle_webauthn_request(AppState& state, WebAuthnRequest event);
void handle_webauthn_result(AppState& state, WebAuthnResult event);

}  // namespace kv
