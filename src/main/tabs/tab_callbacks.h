// The callbacks a content tab's web view reports through. None touches AppState: each turns
// the engine's report into a UserEvent posted through its own copy of the proxy; the
// navigation and download callbacks also decide on the spot. Run on the event-loop thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "main/downloads/download_naming.h"
#include "main/loop/event_proxy.h"
#include "platform/web_view.h"

namespace kv {

// What one tab's callbacks capture, fixed at creation.
struct TabCallbackContext {
  EventProxy proxy;
  uint64_t tab_id = 0;
  std::string downloads_dir;
  bool is_private = false;
  // Names of running downloads, so no two get one path; shared by every tab.
  std::shared_ptr<DownloadReservations> reservations;
  // Passkey messages are taken only where a passkey bridge runs.
  bool passkeys = false;
};

// The query of an internal search address ("…/search?q=a+b&x=1" gives "a b"), decoded as a form
// value; empty when it does not decode to valid text.
std::string internal_search_query(std::string_view url);

platform::WebViewHandlers make_tab_handlers(const TabCallbackContext& context);

}  // namespace kv
