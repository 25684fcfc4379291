// The UI page's commands for the downloads panel: opening a file or its folder with the
// desktop's default program, and clearing the list.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "main/downloads/download_list.h"
#include "main/ui/json_access.h"
#include "main/tabs/tabs.h"
#include "main/ui/ui_commands_handlers.h"

namespace kv::ui_commands {

namespace {

// The saved file of the live download with this id; none without such a download or before the
// download has a path.
std::optional<std::string> download_path(const AppState& state, uint64_t id) {
  const auto found = std::find_if(state.downloads.begin(), state.downloads.end(),
                                  [&](const DownloadEntry& entry) { return entry.id == id; });
  if (found == state.downloads.end()) return std::nullopt;
  return found->path;
}

}  // namespace

void download_open(AppState& state, const Message& message) {
  const auto path = download_path(state, json_member_u64(message, "id"));
  if (!path || path->empty()) return;
  (void)state.platform->system().open_with_default(*path);
}

void download_folder(AppState& state, const Message& message) {
  const auto path = download_path(state, json_member_u64(message, "id"));
  if (!path) return;
  const std::string parent = std::filesystem::path(*path).parent_path().string();
  if (parent.empty()) return;
  (void)state.platform->system().open_with_default(parent);
}

void downloads_clear(AppState& state, const Message&) {
  downloads_keep_in_progress(state.downloads);
  store_clear_saved_downloads(state.store);
  push_downloads(state);
}

void downloads_folder(AppState& state, const Message&) {
  // Not created here: a missing folder simply fails to open.
  (void)state.platform->system().open_with_default(tab_downloads_dir(state));
}

}  // namespace kv::ui_commands
