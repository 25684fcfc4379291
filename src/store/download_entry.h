// One live download of the downloads panel. The live list exists only in memory, on the
// event-loop thread; finished ones are also kept as saved downloads in the Store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kv {

// One of "progress", "done", "failed"; an entry leaves "progress" once and never changes again.
using DownloadState = const char*;

inline constexpr DownloadState kDownloadProgress = "progress";
inline constexpr DownloadState kDownloadDone = "done";
inline constexpr DownloadState kDownloadFailed = "failed";

struct DownloadEntry {
  std::string url;
  std::optional<std::string> path;
  DownloadState state = kDownloadProgress;
  uint64_t id = 0;       // from AppState::next_id, shared with tab ids
  uint64_t started = 0;  // Unix seconds; the saved `finished` time for merged entries
  bool is_private = false;
  // The engine's key of a download of this run, matched by its end; none for saved ones.
  std::optional<uint64_t> key;
};

}  // namespace kv
