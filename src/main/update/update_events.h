// Room update: the self-update's glue between AppState, its events and the update module.
//
// The self-update's side on the event-loop thread: the timer thread and the handling of its
// events.
#pragma once

#include "main/app/app_state.h"

namespace kv {

// Starts the detached update timer; under the self-test it ends at once without posting.
void start_update_timer(EventProxy proxy, bool smoke_test);
void handle_update_check_tick(AppState& state);
void handle_update_check_result(AppState& state, UpdateCheckResult event);
void handle_update_progress(AppState& state, UpdateProgress event);
void handle_update_installed(AppState& state, UpdateInstalled event);

// The UI page's update commands: a manual check ("updateCheck"), installing the pending release
// ("updateInstall"), and the update server's download page in a new foreground tab
// ("updateDownload").
void start_update_check(AppState& state, bool manual);
void start_update_install(AppState& state);
void open_update_download_page(AppState& state);

}  // namespace kv
