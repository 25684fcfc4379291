// The command table of the UI page (every name the page may send) and the command of the
// page's start-up; the other handlers live in the ui_commands_*.cpp files by theme.
#include "main/ui/ui_commands.h"

#include <algorithm>
#include <array>
#include <utility>

#include "base/json/nlohmann_bridge.h"
#include "main/app/command_line.h"
#include "main/downloads/download_list.h"
#include "main/extensions/extension_events.h"
#include "main/app/internal_urls.h"
#include "main/tabs/layout.h"
#include "main/omnibox/omnibox_commands.h"
#include "main/app/smoke_test.h"
#include "main/ui/browser_actions.h"
#include "main/tabs/tabs.h"
#include "main/ui/ui_channel.h"
#include "main/ui/ui_commands_handlers.h"

namespace kv {

namespace {

// The page loaded and asks for everything it missed.
void command_ready(AppState& state, const nlohmann::json&) {
  if (has_smoke_test_flag(state.platform->system().args())) {
    run_smoke_test_ready(state);
    return;
  }
  state.ui_ready = true;
  push_state(state);
  push_downloads(state);
  push_extensions_state(state);
  fetch_extension_catalog(state);
  const std::string early = std::exchange(state.early_page_action, {});
  if (state.settings.onboarded && !early.empty()) {
    run_action(state, early);
    return;
  }
  if (state.settings.onboarded) {
    // The keyboard goes where refresh_and_focus puts it: the address field on the new-tab page,
    // else the page itself. Without a focus no chord would reach the browser until a click.
    Tab* tab = active_tab(state);
    if (tab && is_newtab_url(tab->url)) {
      if (state.ui_view) state.ui_view->focus();
      send_to_ui(state, nlohmann::json{{"a", "focusOmnibox"}, {"t", "action"}});
    } else if (tab) {
      tab->view->focus();
    }
    return;
  }
  state.overlay = OverlayMode::Full;
  layout_web_views(state);
  // The onboarding covers the window and the tab is hidden: the keyboard goes to the UI page,
  // which puts it on the onboarding's first button.
  if (state.ui_view) state.ui_view->focus();
  send_to_ui(state, nlohmann::json{{"t", "onboarding"}});
}

// Every command of the UI page, sorted by name (byte order) for the binary search.
constexpr std::array<std::pair<std::string_view, UiCommand>, 44> kCommands = {{
    {"action", ui_commands::key},
    {"activate", ui_commands::activate},
    {"bookmarkMove", ui_commands::bookmark_move},
    {"bookmarkRemove", ui_commands::bookmark_remove},
    {"bookmarkRename", ui_commands::bookmark_rename},
    {"clearData", ui_commands::clear_data},
    {"close", ui_commands::close},
    {"closeOthers", ui_commands::close_others},
    {"downloadFolder", ui_commands::download_folder},
    {"downloadOpen", ui_commands::download_open},
    {"downloadsClear", ui_commands::downloads_clear},
    {"downloadsFolder", ui_commands::downloads_folder},
    {"duplicate", ui_commands::duplicate},
    {"extCatalog", ui_commands::ext_catalog},
    {"extClose", ui_commands::ext_close},
    {"extInstall", ui_commands::ext_install},
    {"extOpen", ui_commands::ext_open},
    {"extPopout", ui_commands::ext_popout},
    {"extPopoutClose", ui_commands::ext_popout_close},
    {"extRemove", ui_commands::ext_remove},
    {"extTab", ui_commands::ext_tab},
    {"find", ui_commands::find},
    {"findClose", ui_commands::find_close},
    {"go", command_go},
    {"history", ui_commands::history},
    {"historyClear", ui_commands::history_clear},
    {"historyRemove", ui_commands::history_remove},
    {"import", ui_commands::import},
    {"importSources", ui_commands::import_sources},
    {"key", ui_commands::key},
    {"move", ui_commands::move},
    {"newTab", ui_commands::new_tab},
    {"onboarded", ui_commands::onboarded},
    {"open", ui_commands::open},
    {"overlay", ui_commands::overlay},
    {"ready", command_ready},
    {"restart", ui_commands::restart},
    {"settings", ui_commands::settings},
    {"siteInfo", ui_commands::site_info},
    {"suggest", command_suggest},
    {"updateCheck", ui_commands::update_check},
    {"updateDownload", ui_commands::update_download},
    {"updateInstall", ui_commands::update_install},
    {"zoom", ui_commands::zoom},
}};

constexpr bool is_sorted_by_name() {
  for (std::size_t i = 1; i < kCommands.size(); ++i) {
    if (!(kCommands[i - 1].first < kCommands[i].first)) return false;
  }
  return true;
}
static_assert(is_sorted_by_name());

}  // namespace

UiCommand find_ui_command(std::string_view name) {
  const auto it = std::lower_bound(kCommands.begin(), kCommands.end(), name,
                                   [](const auto& entry, std::string_view key) { return entry.first < key; });
  return it != kCommands.end() && it->first == name ? it->second : nullptr;
}

void handle_ui_message(AppState& state, const std::string& text) {
  const Result<nlohmann::json> read = json::parse_message(text);
  if (!read || !read->is_object()) return;
  const nlohmann::json& message = *read;
  const auto t = message.find("t");
  if (t == message.end() || !t->is_string()) return;
  if (UiCommand command = find_ui_command(t->get_ref<const std::string&>())) command(state, message);
}

}  // namespace kv
