// Room import: the glue of the import from other browsers between AppState and the import module.
//
// The import of other browsers' data, on the host's side: the page's requests start the source
// scan and the import runs on workers, and their answers go to the UI page. Lives on the
// event-loop thread.
#pragma once

#include <string>

#include "main/app/app_state.h"
#include "main/loop/event_proxy.h"

namespace kv {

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

void handle_import_sources_found(AppState& state, ImportSourcesFound event);
void handle_import_done(AppState& state, ImportDone event);

}  // namespace kv
