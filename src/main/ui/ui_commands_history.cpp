// The UI page's commands for the history panel and for clearing browsing data.
#include <algorithm>
#include <string>

#include "main/downloads/download_list.h"
#include "main/app/internal_urls.h"
#include "main/ui/json_access.h"
#include "main/pages/newtab_data.h"
#include "main/ui/ui_channel.h"
#include "main/ui/ui_commands_handlers.h"

namespace kv::ui_commands {

namespace {

constexpr std::size_t kHistoryReplyLimit = 400;

void history_changed(AppState& state) {
  refresh_newtab_pages(state);
  send_to_ui(state, ui_history_changed_message());
}

}  // namespace

void history(AppState& state, const Message& message) {
  nlohmann::json items = nlohmann::json::array();
  for (const Visit& visit : store_search_history(state.store, json_member_string(message, "q"), kHistoryReplyLimit)) {
    items.push_back({{"count", visit.count},
                     {"host", host_without_www(visit.url)},
                     {"last", visit.last},
                     {"title", visit.title},
                     {"url", visit.url}});
  }
  send_to_ui(state, {{"items", std::move(items)}, {"t", "history"}});
}

void history_remove(AppState& state, const Message& message) {
  const std::string url = json_member_string(message, "url");
  std::erase_if(state.store.history, [&](const Visit& visit) { return visit.url == url; });
  // Written also when nothing matched, so the file always agrees with the list.
  store_write_history(state.store);
  history_changed(state);
}

void history_clear(AppState& state, const Message&) {
  // The reopen stack stays: only "clearData" empties it.
  store_clear_history(state.store);
  history_changed(state);
}

void clear_data(AppState& state, const Message& message) {
  if (member_flag(message, "history")) {
    store_clear_history(state.store);
    state.closed_tabs.clear();
  }
  if (member_flag(message, "site") && state.web_context) {
    // Ordinary tabs share this profile; private tabs keep their own data and lose it on close.
    state.web_context->clear_browsing_data([](bool) {});
  }
  if (member_flag(message, "downloads")) {
    state.downloads.clear();
    store_clear_saved_downloads(state.store);
    push_downloads(state);
  }
  refresh_newtab_pages(state);
  push_state(state);
  send_to_ui(state, ui_history_changed_message());
  send_to_ui(state, ui_toast_message("toast.cleared"));
}

}  // namespace kv::ui_commands
