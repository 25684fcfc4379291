// Stand-in until the import of other browsers' data lands: the results are dropped.
#include "main/import/import_events.h"

namespace kv {

void handle_import_sources_found(AppState&, ImportSourcesFound) {}
void handle_import_done(AppState&, ImportDone) {}
void start_import_source_scan(AppState&) {}
void start_import(AppState&, const std::string&, ImportChoice) {}

}  // namespace kv
