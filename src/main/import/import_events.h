// Room import: the glue of the import from other browsers between AppState and the import module.
//
// The import of other browsers' data, on the host's side: the page's requests start the source
// scan and the import runs on workers, and their answers go to the UI page. Lives on the
// event-loop thread.
#pragma once

#include <string>

#include "import/import_merge.h"
#include "import/import_source.h"
#include "main/app/app_state.h"
#include "main/loop/event_proxy.h"

namespace kv {

// "importSources": looks for other browsers' profiles on a worker (ImportSourcesFound).
void start_import_source_scan(AppState& state);
// What an import run reads from the source.
using ImportChoice = ImportSwitches;
// "import": one run at a time, and only with something chosen; the answer arrives as ImportDone.
void start_import(AppState& state, const std::string& source_id, ImportChoice choice);

// Sends {"t":"importSources","items":[...]}; nothing is kept.
void handle_import_sources_found(AppState& state, ImportSourcesFound event);
// Clears import_busy; on success merges into the store, writes the changed files, refreshes
// the downloads, new-tab pages and state, then sends "historyChanged" and "importDone".
void handle_import_done(AppState& state, ImportDone event);

// The page messages of the two results.
nlohmann::json import_sources_message(const std::vector<ImportSource>& sources);
nlohmann::json import_done_message(const Result<import::ImportCounts>& outcome);

}  // namespace kv
