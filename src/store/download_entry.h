// One live download of the downloads panel. The live list exists only in memory, on the
// event-loop thread; finished ones are also kept as saved downloads in the Store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kv {

// An entry leaves Progress once and never changes again. An enum, not a text pointer: two
// copies of one literal need not share an address, so pointers would compare unequal.
enum class DownloadState { Progress, Done, Failed };

inline constexpr DownloadState kDownloadProgress = DownloadState::Progress;
inline constexpr DownloadState kDownloadDone = DownloadState::Done;
inline constexpr DownloadState kDownloadFailed = DownloadState::Failed;

// "progress", "done" or "failed", as the downloads panel reads it.
constexpr const char* download_state_text(DownloadState state) {
  switch (state) {
    case DownloadState::Progress: return "progress";
    case DownloadState::Done: return "done";
    case DownloadState::Failed: return "failed";
  }
  return "failed";
}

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
