// The signed description of an available release, as the update server sends it, and its
// reader. Pure; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kv {

struct Release {
  std::string version;
  std::string notes;      // empty when absent
  std::string url;        // address of the new executable
  std::string sha256;     // hexadecimal digest, either case
  std::string signature;  // standard Base64 of the 64-byte Ed25519 signature
  uint64_t size = 0;      // bytes; 0 means unknown
};

inline constexpr std::size_t kReleaseMaxBytes = 10 * 1024 * 1024;
inline constexpr std::size_t kReleaseMaxDepth = 128;

// Reads a release document: the object form (unknown members ignored, "duplicate field `x`",
// "missing field `x`" for version, url, sha256 and signature) or the array of the six members
// in order (the last may be left out). Bodies over 10 MiB and nesting over 128 levels fail.
Result<Release> release_manifest_from_json(std::string_view body);

}  // namespace kv
