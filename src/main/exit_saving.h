// Saving at the close request: the session and unsaved history, or the wipe of clear_on_exit.
// Lives on the event-loop thread.
#pragma once

#include "main/app_state.h"

namespace kv {

void save_on_exit(AppState& state);

}  // namespace kv
