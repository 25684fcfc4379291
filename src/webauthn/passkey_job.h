// Everything a passkey worker needs, moved into its thread: the page's checked request and
// where its result goes. The worker touches nothing else of the application.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "webauthn/pending_passkey.h"
#include "webauthn/webauthn_table.h"

namespace kv::platform {
class Window;
}

namespace kv {

struct PasskeyJob {
  std::optional<Guid> cancel_id;
  std::string origin;
  std::string rp_id;
  std::string client_data_json;
  nlohmann::json options;  // null when the message had none
  bool create = false;
  // The table the request was checked against; null when the system has none.
  std::shared_ptr<const WebAuthnApi> api;
  // Parent of the system's passkey prompts; touched only by the table, on the loop thread.
  platform::Window* window = nullptr;
  uint64_t tab_id = 0;
  uint64_t request_id = 0;
  // What the system's prompts say, in the interface language and naming the relying party.
  platform::WebAuthnPromptTexts prompts;
};

}  // namespace kv
