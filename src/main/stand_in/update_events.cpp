// Stand-in for the self-update until it lands: no timer runs, so no check is ever asked for,
// and the update status stays what start-up set.
#include "main/update/update_events.h"

namespace kv {

void start_update_timer(EventProxy, bool) {}
void handle_update_check_tick(AppState&) {}
void handle_update_check_result(AppState&, UpdateCheckResult) {}
void handle_update_progress(AppState&, UpdateProgress) {}
void handle_update_installed(AppState&, UpdateInstalled) {}
void start_update_check(AppState&, bool) {}
void start_update_install(AppState&) {}
void open_update_download_page(AppState&) {}

}  // namespace kv
