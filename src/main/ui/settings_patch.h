// Settings changes from the pages: the settings page and the onboarding send the whole Settings
// record back; the record read from it replaces the current one. Lives on the event-loop thread.
#pragma once

#include <nlohmann/json_fwd.hpp>

#include "main/app/app_state.h"

namespace kv {

// Reads a whole record from `value` (a member left out takes its default, not its current
// value), normalises it, raises restart_needed when the engine's argument text would change,
// stores settings.json, re-themes the window and the tabs when the theme changed, and refreshes
// the pages. A value that is no valid record changes nothing and sends nothing.
void apply_settings_patch(AppState& state, const nlohmann::json& value);

}  // namespace kv
