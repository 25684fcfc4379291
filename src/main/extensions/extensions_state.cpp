// The {"t":"extensions"} message for the UI page, rebuilt whole from AppState at every change.
#include "extensions/state/extensions_state_message.h"
#include "main/extensions/extension_events.h"
#include "main/ui/ui_channel.h"

namespace kv {

void push_extensions_state(AppState& state) {
  const bool supported = state.web_context && state.web_context->extensions_supported();
  send_to_ui(state, extensions_state_message({supported, state.catalog_status, state.catalog,
                                              state.installed_extensions, state.loaded_extensions,
                                              state.busy_extensions, state.staged_extensions,
                                              state.extension_panel_slug}));
}

}  // namespace kv
