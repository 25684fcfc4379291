// The "state" message: everything the browser UI page draws (tabs, the active tab, settings,
// bookmarks, full screen, the reopen stack, the update status), built whole from AppState
// each time. Objects keep their keys sorted, so every text lists them in byte order. Lives on
// the event-loop thread (it queries the tab web views).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/app/app_state.h"
#include "store/settings.h"
#include "store/store.h"

namespace kv {

// The UiState object: "active", "barBookmarks", "bookmarks", "closed", "fullscreen", "langs",
// "restartNeeded", "settings", "t" ("state"), "tabs", "update", "version".
nlohmann::json build_ui_state(const AppState& app);

// The compact text of build_ui_state(app), written directly: the same bytes in a fraction of
// the time, as every change of tabs or bookmarks sends it whole.
std::string ui_state_text(const AppState& app);
// The same text appended to `out`.
void append_ui_state_text(std::string& out, const AppState& app);

// One tab as the page shows it: "back", "bookmarked", "forward", "host", "id", "loading",
// "newtab", "private", "secure", "title", "url", "zoom".
nlohmann::json ui_tab_object(const Tab& tab, const std::vector<Bookmark>& bookmarks);

// The sixteen settings; "default_zoom" is null when not finite.
nlohmann::json ui_settings_object(const Settings& settings);

// True when the bookmarks bar shows: not in full screen, the setting on, at least one bookmark.
bool bookmarks_bar_shown(const AppState& app);

}  // namespace kv
