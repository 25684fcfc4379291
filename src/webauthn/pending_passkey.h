// The one passkey request in flight, and the cancellation id the system's passkey calls take.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace kv {

// A 128-bit cancellation id with the system's field layout.
struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};
  bool operator==(const Guid&) const = default;
};

struct PendingPasskey {
  uint64_t tab_id = 0;
  uint64_t request_id = 0;
  std::optional<Guid> cancel_id;
};

}  // namespace kv
