// The UI page's commands for the bookmarks panel and bar.
#include <algorithm>
#include <string>

#include "main/app/internal_urls.h"
#include "main/ui/json_access.h"
#include "main/tabs/layout.h"
#include "main/pages/newtab_data.h"
#include "main/ui/ui_channel.h"
#include "main/ui/ui_commands_handlers.h"

namespace kv::ui_commands {

void bookmark_move(AppState& state, const Message& message) {
  const std::string url = json_member_string(message, "url");
  auto& bookmarks = state.store.bookmarks;
  const auto found = std::find_if(bookmarks.begin(), bookmarks.end(),
                                  [&](const Bookmark& bookmark) { return bookmark.url == url; });
  if (found != bookmarks.end()) {
    // A match means the list is not empty, so size() - 1 cannot wrap; a missing or negative "to"
    // reads as 0, the front.
    const std::size_t to = static_cast<std::size_t>(
        std::min<uint64_t>(json_member_u64(message, "to"), bookmarks.size() - 1));
    Bookmark bookmark = std::move(*found);
    bookmarks.erase(found);
    // The index counts positions after the removal: moving A to 2 in A, B, C leaves B, C and
    // inserts at the end, giving B, C, A.
    bookmarks.insert(bookmarks.begin() + static_cast<std::ptrdiff_t>(to), std::move(bookmark));
    write_bookmarks_file(state.store);
  }
  // Reached without a match too, so the state is pushed even when nothing moved.
  refresh_newtab_pages(state);
  push_state(state);
}

void bookmark_remove(AppState& state, const Message& message) {
  store_remove_bookmark(state.store, json_member_string(message, "url"));
  refresh_newtab_pages(state);
  // The bookmarks bar goes when its last bookmark does.
  layout_web_views(state);
  push_state(state);
}

void bookmark_rename(AppState& state, const Message& message) {
  // A missing or non-string title goes to the store as empty text, just as a missing address does.
  store_rename_bookmark(state.store, json_member_string(message, "url"), json_member_string(message, "title"),
                        [](std::string_view url) { return host_without_www(url); });
  refresh_newtab_pages(state);
  push_state(state);
}

}  // namespace kv::ui_commands
