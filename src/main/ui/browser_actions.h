// The named browser actions (key chords, menu entries, mouse buttons), the chords of content tabs
// and the script every content tab's top frame runs at start. Lives on the event-loop thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "main/app/app_state.h"

namespace kv {

// Runs the action of this name; an unknown name does nothing.
void run_action(AppState& state, std::string_view name);

// What a key chord pressed in a content tab does: its action in the shortcut table, and whether
// the page is kept from seeing the key (every action but "escape", which the page gets too).
struct ChordAction {
  std::string action;
  bool keep_from_page = true;
};
// None for a chord the table does not know: the key is the page's.
std::optional<ChordAction> chord_action(std::string_view chord);

// The content tabs' start-up script (mouse buttons and pages back from the back-forward cache;
// key chords are caught before the page, see chord_action). It runs in the top frame's isolated
// script world, whose message port only it can reach.
std::string page_hook_script();

}  // namespace kv
