// The live download list of the downloads panel. Lives on the event-loop thread.
#pragma once

#include "main/app_state.h"

namespace kv {

void handle_download_started(AppState& state, DownloadStarted event);
void handle_download_finished(AppState& state, DownloadFinished event);
// Adds the saved downloads the live list lacks; sends nothing.
void merge_saved_downloads(AppState& state);
// Sends the "downloads" message with the whole list.
void push_downloads(AppState& state);

}  // namespace kv
