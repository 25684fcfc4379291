// The named browser actions (key chords, menu entries, mouse buttons) and the script every
// content tab's top frame runs at start to report them. Lives on the event-loop thread.
#pragma once

#include <string>
#include <string_view>

#include "main/app/app_state.h"

namespace kv {

// Runs the action of this name; an unknown name does nothing.
void run_action(AppState& state, std::string_view name);

// The content tabs' start-up script, with the shortcut table inside. It runs in the top frame's
// isolated script world, whose message port only it can reach.
std::string page_hook_script();

}  // namespace kv
