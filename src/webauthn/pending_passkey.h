// The one passkey request in flight, and the cancellation id the system's passkey calls take.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/webauthn_api.h"

namespace kv {

// A 128-bit cancellation id with the system's field layout.
using Guid = platform::WebAuthnGuid;

struct PendingPasskey {
  uint64_t tab_id = 0;
  uint64_t request_id = 0;
  std::optional<Guid> cancel_id;
};

}  // namespace kv
