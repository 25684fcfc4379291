// Unpacking an extension package (a ZIP archive) into a folder under fixed limits: at most
// 20,000 entries and 524,288,000 bytes written; only stored and Deflate entries; no encrypted
// entries, no symbolic links, no name that leaves the folder. Files are created without
// following links, with the program's own modes (stored modes are never applied). A checksum
// error shows when an entry is read to its end. Any thread (the install worker).
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"

namespace kv {

inline constexpr uint64_t kMaxPackageEntries = 20'000;
inline constexpr uint64_t kMaxUnpackedBytes = 524'288'000;

struct UnpackLimits {
  uint64_t entries = kMaxPackageEntries;
  uint64_t bytes = kMaxUnpackedBytes;
};

// Deletes `target` first when it exists. On failure `target` may hold part of the package; the
// caller removes it. Errors: the ZIP reader's or file system's text, "too many files",
// "unsafe entry", "unsafe path", "package too large", "unsupported compression method".
Result<void> unpack_extension_package(const std::string& package_file, const std::string& target,
                                      const UnpackLimits& limits = {});

}  // namespace kv
