// The command table of the UI page and the commands of the page's start-up.
#include "main/ui_commands.h"

#include <array>
#include <utility>

#include "main/command_line.h"
#include "main/download_list.h"
#include "main/extension_events.h"
#include "main/internal_urls.h"
#include "main/layout.h"
#include "main/smoke_test.h"
#include "main/tabs.h"
#include "main/ui_channel.h"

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
  if (state.settings.onboarded) {
    const Tab* tab = active_tab(state);
    if (tab && is_newtab_url(tab->url)) {
      if (state.ui_view) state.ui_view->focus();
      send_to_ui(state, nlohmann::json{{"a", "focusOmnibox"}, {"t", "action"}});
    }
    return;
  }
  state.overlay = OverlayMode::Full;
  layout_web_views(state);
  send_to_ui(state, nlohmann::json{{"t", "onboarding"}});
}

// Sorted by name; the page's other commands join this table as their subsystems land.
constexpr std::array<std::pair<std::string_view, UiCommand>, 1> kCommands = {{
    {"ready", command_ready},
}};

}  // namespace

UiCommand find_ui_command(std::string_view name) {
  for (const auto& [command, handler] : kCommands) {
    if (command == name) return handler;
  }
  return nullptr;
}

void handle_ui_message(AppState& state, const std::string& text) {
  const nlohmann::json message = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded() || !message.is_object()) return;
  const auto t = message.find("t");
  if (t == message.end() || !t->is_string()) return;
  if (UiCommand command = find_ui_command(t->get_ref<const std::string&>())) command(state, message);
}

}  // namespace kv
