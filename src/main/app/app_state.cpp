#include "main/app/app_state.h"

namespace kv {

AppState::~AppState() {
  // Child web views go before the environment they were made in and the window they sit in.
  extension_panel.reset();
  parked_tabs.clear();
  tabs.clear();
  ui_view.reset();
  web_context.reset();
}

}  // namespace kv
