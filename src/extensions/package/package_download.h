// Downloading an extension package: streamed through one 65,536-byte unit into the package file
// while its SHA-256 digest is computed, never held in memory. Every address of the request (the
// first and each redirect) must be https, or http to "localhost" or "127.0.0.1". Any thread
// (the install worker).
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "base/result.h"
#include "extensions/catalog.h"

namespace kv {

inline constexpr uint64_t kMaxPackageBytes = 157'286'400;
inline constexpr std::chrono::seconds kPackageDownloadLimit{600};

// Writes the package of `entry` to `package_file`. Errors: the client's text, "HTTP <status>",
// "insecure download", "size mismatch" (a non-zero entry size differs), "checksum mismatch".
Result<void> download_store_package(const Entry& entry, const std::string& package_file);

}  // namespace kv
