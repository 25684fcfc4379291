// Room update: the self-update's glue between AppState, its events and the update module.
//
// The self-update's side on the event-loop thread: the timer thread, the check and install
// workers it starts, and the handling of their events. Workers get copies of what they need and
// only post events; every change to update_state, pending_release and update_busy happens here,
// on the loop thread.
#pragma once

#include <chrono>

#include "main/app/app_state.h"

namespace kv {

inline constexpr std::chrono::seconds kUpdateFirstTick{8};
inline constexpr std::chrono::seconds kUpdateTickPeriod{21'600};

// Starts the detached update timer; under the self-test it ends at once without posting.
void start_update_timer(EventProxy proxy, bool smoke_test);
// The timer's body: UpdateCheckTick after `first`, then every `period`, until a post fails.
void update_timer_thread(EventProxy proxy, std::chrono::milliseconds first, std::chrono::milliseconds period);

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

// Whether this installation may replace its own executable (evaluated on the loop thread).
bool can_self_update_in_place(const AppState& state);

}  // namespace kv
