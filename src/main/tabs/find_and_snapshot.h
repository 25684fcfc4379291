// The tab snapshot and find in page: the page's requests, their answers, and the pieces callers
// and tests reach beyond them (the data URL of a picture, the width it is drawn at, the find
// script and the reading of its result). Lives on the event-loop thread; the text functions are
// pure.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "main/app/app_state.h"
#include "main/loop/event_proxy.h"

namespace kv {

// "overlay" with "float": a picture of the tab; the result always arrives as one
// SnapshotCaptured with request number `seq`, without an image when the capture failed.
void tab_capture_snapshot(Tab& tab, const EventProxy& proxy, uint64_t seq);
// SnapshotCaptured without an image, at once (no tab to take a picture of).
void post_snapshot_event(const EventProxy& proxy, uint64_t seq);
void handle_snapshot_captured(AppState& state, SnapshotCaptured event);

// "find": counts and selects the next match in the active tab; the answer arrives as FindResult.
void find_in_page(AppState& state, const std::string& query, bool backwards);
// "findClose": clears the active tab's selection and gives it the focus back.
void close_find_in_page(AppState& state);
void handle_find_result(AppState& state, FindResult event);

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
