// Room extensions, installs: starting the worker for a catalog entry. The rest of the install
// path (requests, completion) is declared in extension_events.h.
#pragma once

#include <string>

#include "main/app/app_state.h"

namespace kv {

enum class InstallKind { kFresh, kUpdate };

// Starts the install of the slug's newest catalog entry unless the slug is busy; nothing when
// the catalog does not list it.
void start_extension_install(AppState& state, const std::string& slug, InstallKind kind);

}  // namespace kv
