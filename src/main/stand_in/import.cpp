// Stand-in until the import of other browsers' data lands: the results are dropped.
#include "main/background_results.h"

namespace kv {

void handle_import_sources_found(AppState&, ImportSourcesFound) {}
void handle_import_done(AppState&, ImportDone) {}

}  // namespace kv
