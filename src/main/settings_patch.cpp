#include "main/settings_patch.h"

#include <nlohmann/json.hpp>

#include "base/json/nlohmann_bridge.h"
#include "main/data_folders.h"
#include "main/layout.h"
#include "main/newtab_data.h"
#include "main/tabs.h"
#include "main/ui_channel.h"
#include "store/settings.h"

namespace kv {
namespace {

constexpr platform::Rgba kLightWindowBackground{246, 246, 250, 255};
constexpr platform::Rgba kDarkWindowBackground{3, 3, 8, 255};

// A normalised theme is one of "light", "dark" and "system".
platform::ThemePreference theme_preference(const std::string& theme) {
  if (theme == "light") return platform::ThemePreference::Light;
  if (theme == "dark") return platform::ThemePreference::Dark;
  return platform::ThemePreference::System;
}

void apply_theme(AppState& state) {
  const platform::ThemePreference preference = theme_preference(state.settings.theme);
  if (state.window) {
    state.window->set_theme(preference);
    const bool light = state.window->effective_theme() == platform::Theme::Light;
    state.window->set_background(light ? kLightWindowBackground : kDarkWindowBackground);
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
  save_settings_file(roaming_data_folder(state.platform->system()), state.settings);
  if (theme_changed) apply_theme(state);
  refresh_newtab_pages(state);
  layout_web_views(state);
  push_state(state);
}

}  // namespace kv
