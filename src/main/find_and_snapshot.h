// The pieces of the tab snapshot and of find in page that callers and tests reach beyond the
// entry points in background_results.h: the data URL of a picture, the width it is drawn at,
// the find script and the reading of its result. Lives on the event-loop thread; the text
// functions are pure.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "main/app_state.h"
#include "main/event_proxy.h"

namespace kv {

// The most matches find in page counts.
inline constexpr uint32_t kMaxFindMatches = 9999;

// "data:image/jpeg;base64," followed by the standard padded Base64 of `jpeg`.
std::string snapshot_data_url(std::span<const uint8_t> jpeg);

// Logical width the picture is drawn at: the window's, 400 less (not below 0) under a drawer.
double snapshot_width(const AppState& state);

// The capture's completion: posts SnapshotCaptured for `seq`, without an image when the
// capture failed or gave nothing usable.
void snapshot_capture_completed(const EventProxy& proxy, uint64_t seq,
                                Result<std::vector<uint8_t>> jpeg);

// The find script for `query` (inserted as a JSON string literal) searching backwards or
// forwards. Run in the page, it counts the non-overlapping, case-insensitive matches (at most
// kMaxFindMatches), selects the next one and evaluates to [found, count].
std::string find_in_page_script(std::string_view query, bool backwards);

// The script's result text read strictly: an array of exactly a boolean and a non-negative
// integer; anything else reads as not found with no matches.
FindResult find_result_from_text(std::string_view text);

// The find script's completion: posts FindResult (a failed script counts as nothing found).
void read_find_result(const EventProxy& proxy, const Result<std::string>& result);

}  // namespace kv
