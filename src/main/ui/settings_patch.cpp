#include "main/ui/settings_patch.h"

#include <nlohmann/json.hpp>

#include "base/json/nlohmann_bridge.h"
#include "main/app/data_folders.h"
#include "main/tabs/layout.h"
#include "main/pages/newtab_data.h"
#include "main/tabs/tabs.h"
#include "main/ui/ui_channel.h"
#include "main/app/window_theme.h"
#include "store/settings.h"

namespace kv {
namespace {

void apply_theme(AppState& state) {
  const platform::ThemePreference preference = theme_preference(state.settings);
  if (state.window) {
    state.window->set_theme(preference);
    state.window->set_background(window_background(state.window->effective_theme()));
    state.window->repaint();
  }
  // Every content tab shares the one profile, so its colour scheme is set once for all of them;
  // parked tabs are on their way out and need nothing.
  if (!state.tabs.empty() && state.web_context) state.web_context->set_preferred_color_scheme(preference);
}

}  // namespace

void apply_settings_patch(AppState& state, const nlohmann::json& value) {
  Result<Settings> read = read_settings_value(json::from_nlohmann(value));
  if (!read) return;
  Settings settings = std::move(*read);
  normalize_settings(settings);
  // The web view environment keeps the text it was made with until a relaunch.
  if (browser_arguments(settings) != state.browser_args) state.restart_needed = true;
  const bool theme_changed = settings.theme != state.settings.theme;
  state.settings = std::move(settings);
  save_settings_file(roaming_data_folder(state.platform->system()), state.settings, &state.settings_rejected);
  if (theme_changed) apply_theme(state);
  refresh_newtab_pages(state);
  layout_web_views(state);
  push_state(state);
}

}  // namespace kv
