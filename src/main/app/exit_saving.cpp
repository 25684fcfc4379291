#include "main/app/exit_saving.h"

#include <memory>

#include "main/app/data_folders.h"
#include "main/app/relaunch_arguments.h"
#include "store/profile_file.h"
#include "store/profile_writer.h"
#include "store/session.h"
#include "store/settings.h"
#include "store/store.h"

namespace kv {
namespace {

// Clears cookies, caches and site data and waits (bounded) for the engine to finish: without
// the wait the process could end first and the data the user asked to erase would survive.
void clear_browsing_data_and_wait(AppState& state) {
  if (!state.web_context || !state.platform) return;
  auto finished = std::make_shared<bool>(false);
  state.web_context->clear_browsing_data([finished](bool) { *finished = true; });
  state.platform->run_loop_until([finished] { return *finished; }, kBrowsingDataClearTimeoutMs);
}

void wipe(AppState& state, const std::string& folder) {
  store_clear_history(state.store);
  store_clear_saved_downloads(state.store);
  // A damaged session.json is overwritten without a copy, and the kept copies of damaged files
  // go: they may hold what the user asked to erase.
  write_session_file(folder, Session{});
  state.session_rejected = false;
  remove_rejected_session_copy(folder);
  remove_rejected_settings_copy(roaming_data_folder(state.platform->system()));
  clear_browsing_data_and_wait(state);
}

}  // namespace

Session session_from_tabs(const AppState& state) {
  Session session;
  uint64_t active = 0;
  bool active_kept = false;
  for (std::size_t i = 0; i < state.tabs.size(); ++i) {
    const Tab& tab = state.tabs[i];
    // A tab that shows no document has no address to bring back.
    if (tab.is_private || tab.url.empty()) continue;
    if (i == state.active) {
      active = session.tabs.size();
      active_kept = true;
    }
    session.tabs.push_back(tab.url);
  }
  session.active = active_kept ? active : 0;
  return session;
}

void save_on_exit(AppState& state) {
  state.exiting = true;
  const std::string folder = local_data_folder(state.platform->system());
  // Files whose last save failed (a full disk) are saved again, or the change they carry would
  // end with the process. The queued saves decide which.
  finish_profile_writes();
  const std::string roaming = roaming_data_folder(state.platform->system());
  if (profile_save_failed(roaming, kSettingsFile)) {
    save_settings_file(roaming, state.settings, &state.settings_rejected);
  }
  if (profile_save_failed(state.store.folder, kBookmarksFile)) write_bookmarks_file(state.store);
  if (state.settings.clear_on_exit) {
    wipe(state, folder);
  } else {
    if (state.store.unsaved_history_changes != 0 || profile_save_failed(state.store.folder, kHistoryFile)) {
      store_write_history(state.store);
    }
    if (profile_save_failed(state.store.folder, kDownloadsFile)) write_saved_downloads_file(state.store);
    write_session_file(folder, session_from_tabs(state), &state.session_rejected);
  }
  // The process ends without running destructors: nothing queued may be left behind.
  finish_profile_writes();
}

void relaunch_browser(AppState& state) {
  save_on_exit(state);
  platform::System& system = state.platform->system();
  if (!system.executable_path().empty()) {
    // A failed start is not reported: the browser ends either way, its files saved.
    (void)system.spawn_self(relaunch_arguments(system.args()));
  }
  system.exit_process(0);
}

}  // namespace kv
