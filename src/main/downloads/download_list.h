// Room downloads: the live download list and the naming of downloaded files.
//
// The live download list of the downloads panel: this run's downloads, running or ended, with
// the finished ones kept from earlier runs. Lives on the event-loop thread.
#pragma once

#include <vector>

#include <nlohmann/json.hpp>

#include "main/app/app_state.h"

namespace kv {

void handle_download_started(AppState& state, DownloadStarted event);
// Ends the running entry of the same download (matched by the engine's key, so two downloads of
// one address never mark each other); saves a successful non-private one.
void handle_download_finished(AppState& state, DownloadFinished event);
// Adds the saved downloads the live list lacks, then sorts by start time; sends nothing.
void merge_saved_downloads(AppState& state);
// Sends the "downloads" message with the whole list.
void push_downloads(AppState& state);
// The "downloads" message: items newest first.
nlohmann::json downloads_message(const std::vector<DownloadEntry>& downloads);
// Keeps only the running entries, in order.
void downloads_keep_in_progress(std::vector<DownloadEntry>& downloads);

}  // namespace kv
