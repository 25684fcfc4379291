// create_app: builds the application record in start-up order (settings, store, main window,
// extension housekeeping, web view environment, UI web view, install queue, downloads,
// extensions, new-tab data, session restore, start-up tabs, layout). Event-loop thread.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"
#include "main/app/app_state.h"
#include "main/loop/event_loop.h"
#include "store/session.h"

namespace kv {

inline constexpr std::size_t kMostRestoredTabs = 50;
inline constexpr std::string_view kUiPageUrl = "https://korvel.localhost/chrome.html";

// On error everything made so far (tabs, web views, the window) is released before it returns;
// files already changed stay changed.
Result<AppState> create_app(EventLoop& loop, std::vector<std::string> startup_urls);

// The start-up tabs: the restored session (at most 50, when restore_session is on), then one
// foreground tab per start-up address, or one home-page tab when neither opened any.
Result<void> open_startup_tabs(AppState& state, const std::optional<Session>& session,
                               std::vector<std::string> startup_urls);

}  // namespace kv
