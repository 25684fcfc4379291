// Saving at the close request and before a relaunch: the session and unsaved history, or the
// wipe of clear_on_exit. Lives on the event-loop thread.
#pragma once

#include "main/app/app_state.h"
#include "store/session.h"

namespace kv {

// The longest the exit waits for the engine to finish clearing browsing data.
inline constexpr int kBrowsingDataClearTimeoutMs = 10000;

// The session to keep: every non-private tab's address in strip order, and the active tab's
// place among them (0 when the active tab is private or there is none).
Session session_from_tabs(const AppState& state);

// Writes session.json and pending history, or with clear_on_exit wipes history, saved
// downloads, the session and the engine's browsing data (waiting for the engine, bounded).
// Marks the state as exiting: no later event is handled.
void save_on_exit(AppState& state);

// Saves, starts this executable again with the data-folder arguments and "--after-restart",
// and ends the process with exit code 0.
void relaunch_browser(AppState& state);

}  // namespace kv
