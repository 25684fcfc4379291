/*
 * Keeps the live downloads in state.downloads and sends the whole list to the UI page after each
 * start or finish. A start appends a running entry; the finish finds it again by key, sets its
 * final state and may copy it to the store. Merging brings stored downloads back as finished
 * entries. The list runs oldest first, and the message reverses it.
 */
#include "main/downloads/download_list.h"

#include <algorithm>
#include <unordered_set>

#include "base/text/utf8.h"
#include "main/downloads/download_naming.h"
#include "main/ui/ui_channel.h"
#include "store/store.h"

namespace kv {
namespace {

nlohmann::json download_item(const DownloadEntry& entry) {
  nlohmann::json item = nlohmann::json::object();
  item["id"] = entry.id;
  item["started"] = entry.started;
  item["state"] = download_state_text(entry.state);
  // The JSON library throws on invalid UTF-8 when it serialises, so addresses and paths are
  // repaired first.
  item["url"] = text::to_valid_utf8(entry.url);
  std::string name = "download";
  if (entry.path) {
    const std::string file = download_file_name(*entry.path);
    // An empty or undecodable file name leaves the name "download", while the path is still sent
    // in repaired form.
    if (!file.empty() && text::is_valid_utf8(file)) name = file;
    item["path"] = text::to_valid_utf8(*entry.path);
  } else {
    item["path"] = nullptr;
  }
  item["name"] = name;
  return item;
}

}  // namespace

void handle_download_started(AppState& state, DownloadStarted event) {
  const int64_t now = state.platform->system().unix_time_seconds();
  DownloadEntry entry;
  entry.url = std::move(event.url);
  entry.path = std::move(event.path);
  entry.state = kDownloadProgress;
  entry.id = state.next_id++;
  // A clock before 1970 counts as 0 instead of wrapping to a huge start time.
  entry.started = now > 0 ? static_cast<uint64_t>(now) : 0;
  entry.is_private = event.is_private;
  entry.key = event.key;
  state.downloads.push_back(std::move(entry));
  push_downloads(state);
  send_to_ui(state, nlohmann::json{{"key", "toast.download"}, {"t", "toast"}});
}

void handle_download_finished(AppState& state, DownloadFinished event) {
  // Searches from the newest entry and only among running ones, so an ended download with the same
  // key is left alone.
  auto entry = std::find_if(state.downloads.rbegin(), state.downloads.rend(), [&](const DownloadEntry& e) {
    return e.state == kDownloadProgress && e.key == event.key;
  });
  if (entry != state.downloads.rend()) {
    entry->state = event.success ? kDownloadDone : kDownloadFailed;
    // A finish without a path keeps the one recorded at the start.
    if (event.path) entry->path = std::move(event.path);
    if (event.success && !entry->is_private && entry->path) {
      const int64_t now = state.platform->system().unix_time_seconds();
      store_add_saved_download(state.store, entry->url, text::to_valid_utf8(*entry->path),
                               now > 0 ? static_cast<uint64_t>(now) : 0);
    }
  }
  // Sent even when no running entry matched.
  push_downloads(state);
}

void merge_saved_downloads(AppState& state) {
  std::unordered_set<std::string> live;
  // Entries still without a path cannot be compared and hide no saved download.
  for (const DownloadEntry& entry : state.downloads) {
    if (entry.path) live.insert(download_path_key(*entry.path));
  }
  std::vector<DownloadEntry> merged;
  for (const SavedDownload& saved : state.store.downloads) {
    if (live.count(download_path_key(saved.path))) continue;
    DownloadEntry entry;
    entry.url = saved.url;
    entry.path = saved.path;
    entry.state = kDownloadDone;
    entry.id = state.next_id++;
    // The saved finish time stands in as the start time for sorting.
    entry.started = saved.finished;
    merged.push_back(std::move(entry));
  }
  // Saved entries go first, and the stable sort keeps them ahead of live ones with an equal time.
  merged.insert(merged.end(), std::make_move_iterator(state.downloads.begin()),
                std::make_move_iterator(state.downloads.end()));
  std::stable_sort(merged.begin(), merged.end(),
                   [](const DownloadEntry& a, const DownloadEntry& b) { return a.started < b.started; });
  state.downloads = std::move(merged);
}

nlohmann::json downloads_message(const std::vector<DownloadEntry>& downloads) {
  nlohmann::json items = nlohmann::json::array();
  for (auto it = downloads.rbegin(); it != downloads.rend(); ++it) items.push_back(download_item(*it));
  return nlohmann::json{{"items", std::move(items)}, {"t", "downloads"}};
}

void push_downloads(AppState& state) { send_to_ui(state, downloads_message(state.downloads)); }

void downloads_keep_in_progress(std::vector<DownloadEntry>& downloads) {
  std::erase_if(downloads, [](const DownloadEntry& e) { return e.state != kDownloadProgress; });
}

}  // namespace kv
