// The UI page's commands: each message is one JSON object whose "t" names the command.
// Lives on the event-loop thread.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "main/app/app_state.h"

namespace kv {

// Parses the message and runs its command; anything else is ignored silently.
void handle_ui_message(AppState& state, const std::string& text);

// One command: the parsed message object.
using UiCommand = void (*)(AppState& state, const nlohmann::json& message);

// The handler of a command name (exact, case-sensitive), or null for an unknown name.
UiCommand find_ui_command(std::string_view name);

}  // namespace kv
