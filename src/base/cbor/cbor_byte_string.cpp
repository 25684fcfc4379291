#include "base/cbor/cbor_byte_string.h"

namespace kv::cbor {

std::vector<uint8_t> unwrap_byte_string(std::span<const uint8_t> data) {
  if (data.empty() || (data[0] >> 5) != 2) return {};
  const uint8_t info = data[0] & 0x1f;
  std::size_t header = 1;
  uint64_t size = info;
  if (info >= 24 && info <= 27) {
    const std::size_t extra = std::size_t{1} << (info - 24);
    if (data.size() < 1 + extra) return {};
    size = 0;
    for (std::size_t i = 0; i < extra; ++i) size = (size << 8) | data[1 + i];
    header += extra;
  } else if (info > 27) {
    return {};
  }
  if (size > data.size() - header) return {};
  return {data.begin() + static_cast<std::ptrdiff_t>(header),
          data.begin() + static_cast<std::ptrdiff_t>(header + size)};
}

}  // namespace kv::cbor
