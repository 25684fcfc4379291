// Percent-encoding tables shared by the parser and the public encode helpers. Internal to src/base/url.
#pragma once

#include <cstdint>
#include <string>

#include "base/url/url.h"

namespace kv::url {

// One bit per byte value: set when the byte is percent-encoded.
struct EncodeTable {
  uint64_t bits[4];
  bool contains(unsigned char c) const { return (bits[c >> 6] >> (c & 63)) & 1; }
};

const EncodeTable& encode_table(EncodeSet set);

// Appends `c`, percent-encoded ("%XX", upper-case) when it is in `table`.
inline void append_encoded(std::string& out, unsigned char c, const EncodeTable& table) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (table.contains(c)) {
    out += '%';
    out += kHex[c >> 4];
    out += kHex[c & 15];
  } else {
    out += static_cast<char>(c);
  }
}

}  // namespace kv::url
