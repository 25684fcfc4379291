// The contents of a CBOR byte string at the start of a buffer: the security-key library hands
// an assertion's authenticator data wrapped in one. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kv::cbor {

// The bytes of the definite-length byte string that `data` starts with; empty when it starts
// with anything else or the string's length runs past the buffer (bytes after it are ignored).
std::vector<uint8_t> unwrap_byte_string(std::span<const uint8_t> data);

}  // namespace kv::cbor
