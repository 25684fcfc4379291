#include "base/cbor/cbor_writer.h"

namespace kv::cbor {

void Writer::head(uint8_t major, uint64_t argument) {
  const uint8_t type = static_cast<uint8_t>(major << 5);
  if (argument < 24) {
    out_.push_back(static_cast<uint8_t>(type | argument));
    return;
  }
  int size = 8;
  uint8_t info = 27;
  if (argument <= 0xff) {
    size = 1;
    info = 24;
  } else if (argument <= 0xffff) {
    size = 2;
    info = 25;
  } else if (argument <= 0xffffffffULL) {
    size = 4;
    info = 26;
  }
  out_.push_back(static_cast<uint8_t>(type | info));
  for (int i = size - 1; i >= 0; --i) out_.push_back(static_cast<uint8_t>(argument >> (8 * i)));
}

Writer& Writer::integer(int64_t value) {
  if (value >= 0) {
    head(0, static_cast<uint64_t>(value));
  } else {
    head(1, static_cast<uint64_t>(-1 - value));
  }
  return *this;
}

Writer& Writer::bytes(std::span<const uint8_t> value) {
  head(2, value.size());
  out_.insert(out_.end(), value.begin(), value.end());
  return *this;
}

Writer& Writer::text(std::string_view value) {
  head(3, value.size());
  out_.insert(out_.end(), value.begin(), value.end());
  return *this;
}

Writer& Writer::map(uint64_t pairs) {
  head(5, pairs);
  return *this;
}

Writer& Writer::array(uint64_t items) {
  head(4, items);
  return *this;
}

Writer& Writer::raw(std::span<const uint8_t> encoded) {
  out_.insert(out_.end(), encoded.begin(), encoded.end());
  return *this;
}

}  // namespace kv::cbor
