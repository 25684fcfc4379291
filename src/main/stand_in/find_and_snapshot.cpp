// Stand-in until find in page and the tab snapshot land: the results are dropped.
#include "main/background_results.h"

namespace kv {

void handle_find_result(AppState&, FindResult) {}
void handle_snapshot_captured(AppState&, SnapshotCaptured) {}
// A snapshot request still ends in its one event, without an image.
void tab_capture_snapshot(Tab&, const EventProxy& proxy, uint64_t seq) { post_snapshot_event(proxy, seq); }
void post_snapshot_event(const EventProxy& proxy, uint64_t seq) {
  (void)proxy.post(SnapshotCaptured{std::nullopt, seq});
}
void find_in_page(AppState&, const std::string&, bool) {}
void close_find_in_page(AppState&) {}

}  // namespace kv
