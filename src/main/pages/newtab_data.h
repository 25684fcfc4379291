// The new-tab page's data: the text the internal pages server writes into the page, and the
// refresh of every new-tab page already open. Lives on the event-loop thread.
#pragma once

#include "main/app/app_state.h"

namespace kv {

// Rebuilds AppState::newtab_data and pushes it into every open new-tab page.
void refresh_newtab_pages(AppState& state);

}  // namespace kv
