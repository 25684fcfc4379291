// The host's checks of one passkey request message, in their fixed order, as a decision the
// event loop carries out: nothing, a cancel, a refusal to answer at once, or a request to start.
// Pure: the caller passes in what it knows of the tab, the window and the pending request.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "webauthn/pending_passkey.h"

namespace kv {

struct PasskeyRequestContext {
  uint64_t tab_id = 0;
  std::string_view page_url;
  // The active tab is the one that asked, and the main window is in the foreground.
  bool focused = false;
  const std::optional<PendingPasskey>* pending = nullptr;
  bool table_present = false;
};

// Not JSON, or a cancel that matches nothing: no reply, nothing changes.
struct PasskeyIgnore {};
// Cancel the pending operation with this id.
struct PasskeyCancel {
  Guid cancel_id;
};
struct PasskeyRefusal {
  uint64_t request_id = 0;
  nlohmann::json reply;
};
// Passed every check; the caller obtains a cancellation id and starts the worker.
struct PasskeyAccepted {
  uint64_t request_id = 0;
  bool create = false;
  std::string origin;
  std::string rp_id;
  std::string client_data_json;
  nlohmann::json options;
};

using PasskeyDecision = std::variant<PasskeyIgnore, PasskeyCancel, PasskeyRefusal, PasskeyAccepted>;

PasskeyDecision check_passkey_request(const PasskeyRequestContext& context,
                                      std::string_view message);

}  // namespace kv
