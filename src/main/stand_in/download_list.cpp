// Stand-in for the live download list until it lands: downloads are not listed and the panel
// gets nothing.
#include "main/download_list.h"

namespace kv {

void handle_download_started(AppState&, DownloadStarted) {}
void handle_download_finished(AppState&, DownloadFinished) {}
void merge_saved_downloads(AppState&) {}
void push_downloads(AppState&) {}

}  // namespace kv
