// One update check: ask the update server whether a newer, correctly signed release exists for
// this system and architecture. Runs on a worker thread; touches no shared state.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "update/release.h"

namespace kv {

inline constexpr std::chrono::seconds kUpdateCheckTimeLimit{20};

// GET `check_url` with a 20-second limit. 200: the release when it is newer than `current`
// and its signature verifies (no release when it is not newer, signature unchecked); 204 and
// 404: no release; any other status: "HTTP <status>"; failures: the client's description, the
// reader's or the signature check's text.
Result<std::optional<Release>> check_for_update(const std::string& check_url, std::string_view current);

// The decision on a body that arrived with status 200 (the rules above).
Result<std::optional<Release>> evaluate_release_body(std::string_view body, std::string_view current);

}  // namespace kv
