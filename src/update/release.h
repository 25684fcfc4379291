// The signed description of an available release, as the update server sends it.
#pragma once

#include <cstdint>
#include <string>

namespace kv {

struct Release {
  std::string version;
  std::string notes;      // empty when absent
  std::string url;        // address of the new executable
  std::string sha256;     // hexadecimal digest, either case
  std::string signature;  // standard Base64 of the 64-byte Ed25519 signature
  uint64_t size = 0;      // bytes; 0 means unknown
};

}  // namespace kv
