// The client data text an authenticator signs over and the page receives as clientDataJSON:
// {"type":…,"challenge":…,"origin":…,"crossOrigin":false}, compact, in that order. Pure.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kv {

std::string build_client_data_json(bool create, std::span<const uint8_t> challenge,
                                   std::string_view origin);

}  // namespace kv
