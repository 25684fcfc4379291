// The UI page's commands for the settings, the end of onboarding and the restart.
#include <string>
#include <vector>

#include "main/app/data_folders.h"
#include "main/app/exit_saving.h"
#include "main/extensions/extension_events.h"
#include "main/app/internal_urls.h"
#include "main/ui/json_access.h"
#include "main/tabs/layout.h"
#include "main/ui/settings_patch.h"
#include "main/tabs/tabs.h"
#include "main/ui/ui_commands_handlers.h"

namespace kv::ui_commands {

namespace {

// The extensions chosen during onboarding: the text elements of "extensions", in order.
std::vector<std::string> chosen_extensions(const Message& message) {
  const auto it = message.find("extensions");
  return it == message.end() ? std::vector<std::string>() : json_string_array(*it);
}

// The settings half: the page's record with "onboarded" set. A null record resets every other
// setting to its default; a value of any other type leaves the settings alone.
void apply_onboarding_settings(AppState& state, const Message& message) {
  const auto it = message.find("settings");
  if (it == message.end() || !(it->is_object() || it->is_null())) return;
  nlohmann::json patch = it->is_null() ? nlohmann::json::object() : *it;
  patch["onboarded"] = true;
  apply_settings_patch(state, patch);
}

}  // namespace

void settings(AppState& state, const Message& message) {
  if (const auto it = message.find("settings"); it != message.end()) apply_settings_patch(state, *it);
}

void onboarded(AppState& state, const Message& message) {
  apply_onboarding_settings(state, message);
  const std::vector<std::string> extensions = chosen_extensions(message);
  if (state.restart_needed) {
    // The new engine arguments need a new process; the choice survives it in the queue file.
    write_install_queue(local_data_folder(state.platform->system()), extensions);
    relaunch_browser(state);
    return;
  }
  for (const std::string& slug : extensions) request_extension_install(state, slug);
  state.overlay = OverlayMode::None;
  layout_web_views(state);
  const Tab* tab = active_tab(state);
  refresh_and_focus(state, !tab || is_newtab_url(tab->url));
}

void restart(AppState& state, const Message&) { relaunch_browser(state); }

}  // namespace kv::ui_commands
