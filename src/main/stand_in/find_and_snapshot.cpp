// Stand-in until find in page and the tab snapshot land: the results are dropped.
#include "main/background_results.h"

namespace kv {

void handle_find_result(AppState&, FindResult) {}
void handle_snapshot_captured(AppState&, SnapshotCaptured) {}

}  // namespace kv
