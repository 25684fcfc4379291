// Downloading the new executable of a release to a work file, checked as it streams: the
// address policy on every hop, the 400 MiB cap, a stall limit, every write, the size and the
// SHA-256 digest. Runs on the install worker; touches no shared state.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "base/result.h"
#include "update/executable_replacement.h"
#include "update/release.h"

namespace kv {

inline constexpr uint64_t kUpdateMaxBytes = 419'430'400;  // 400 MiB
inline constexpr uint64_t kUpdateProgressStep = 262'144;
// A download that moves fewer than kUpdateStallBytes in any kUpdateStallWindow is ended.
inline constexpr uint64_t kUpdateStallBytes = 1024;
inline constexpr std::chrono::seconds kUpdateStallWindow{30};

// Called with the bytes received so far and the announced total (the release's size, else the
// Content-Length, else 0): every kUpdateProgressStep bytes and once at the end.
using UpdateProgressFn = std::function<void(uint64_t received, uint64_t total)>;

// A download's overall limit: kUpdateTimeFloor plus the announced size at kUpdateSlowestRate
// (the size cap when the release announces none), so no server can hold an install for ever.
inline constexpr std::chrono::seconds kUpdateTimeFloor{300};
inline constexpr uint64_t kUpdateSlowestRate = 32'768;  // bytes a second
std::chrono::milliseconds update_download_time_limit(uint64_t announced_size);

struct DownloadOptions {
  std::chrono::milliseconds stall_window = kUpdateStallWindow;
  // None: update_download_time_limit of the release's size.
  std::optional<std::chrono::milliseconds> time_limit;
  // How install_update puts the file in place (replace_executable).
  ReplaceHooks replace;
};

// GET the release's `url` into the file at `path` (created or truncated). Errors: the client's
// description (a time-out among them), "HTTP <status>", "response too large" (redirect bodies
// count), "transfer stalled", the file system's
// description, "size mismatch", "checksum mismatch". The file is flushed to disk and closed
// before the result; on an error it may hold a part, and the caller removes it.
Result<void> download_update_to_file(const Release& release, const std::string& path,
                                     const UpdateProgressFn& progress, const DownloadOptions& options = {});

}  // namespace kv
