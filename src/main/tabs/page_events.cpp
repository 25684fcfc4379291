// The events about pages and tabs: key actions from content pages, address and title changes,
// the internal search redirect, new windows and a second start's addresses.
#include <nlohmann/json.hpp>

#include "base/text/utf8.h"
#include "base/json/nlohmann_bridge.h"
#include "main/pages/asset_server.h"
#include "main/ui/browser_actions.h"
#include "main/app/internal_urls.h"
#include "main/ui/json_access.h"
#include "main/tabs/layout.h"
#include "main/pages/newtab_data.h"
#include "main/omnibox/omnibox_commands.h"
#include "main/passkeys/passkey_events.h"
#include "main/tabs/tabs.h"
#include "main/ui/ui_channel.h"
#include "main/app/unix_time.h"
#include "main/app/window_theme.h"
#include "main/loop/user_event_handler.h"
#include "omnibox/omnibox_input.h"

namespace kv {

namespace {

constexpr std::size_t kTitleChars = 300;

// The shortcut table is constant: parse it once.
const nlohmann::json& shortcut_table() {
  static const nlohmann::json table =
      nlohmann::json::parse(shortcut_table_text(), nullptr, /*allow_exceptions=*/false);
  return table;
}

// Opens one tab in the foreground for an event; after a failure the page is shown the tabs as
// they are.
void open_foreground_tab(AppState& state, std::string url, TabPrivacy privacy) {
  if (create_tab(state, std::move(url), privacy, TabActivation::Activate).ok()) {
    refresh_and_focus(state, false);
  } else {
    layout_web_views(state);
    push_state(state);
  }
}

}  // namespace

bool is_accepted_page_action(std::string_view name) {
  return name == "back" || name == "forward" || json_object_has_value(shortcut_table(), name);
}

void handle_page_message(AppState& state, PageMessage event) {
  const Result<nlohmann::json> read = json::parse_message(event.body);
  if (!read || !read->is_object() || read->empty()) return;
  const nlohmann::json& body = *read;
  if (const auto k = body.find("k"); k != body.end() && k->is_string() && *k == "shown") {
    Tab* tab = find_tab(state, event.tab_id);
    if (!tab) return;
    if (auto url = tab->view->current_url()) (void)state.proxy.post(UrlChanged{*url, event.tab_id, false});
    return;
  }
  const auto a = body.find("a");
  if (a == body.end() || !a->is_string()) return;
  const std::string action = a->get<std::string>();
  if (!is_accepted_page_action(action)) return;
  const Tab* tab = active_tab(state);
  if (tab && tab->id == event.tab_id) run_action(state, action);
}

void handle_url_changed(AppState& state, UrlChanged event) {
  Tab* tab = find_tab(state, event.tab_id);
  if (!tab) return;
  tab->loading = event.loading;
  // A new document: a passkey request of the one before is abandoned.
  if (event.loading) cancel_passkey_of_tab(state, event.tab_id);
  if (!event.url.empty()) {
    if (event.url != tab->url) tab->title.clear();
    tab->url = event.url;
    tab->error_page = event.failed;
    tab->committed = true;
    // Each document gets its own canvas: a page without colours of its own is drawn on white,
    // not on the dark theme's background where its black text could not be read.
    const platform::Rgba canvas = document_canvas(state.settings, event.url);
    if (canvas != tab->canvas) {
      tab->view->set_background(canvas);
      tab->canvas = canvas;
    }
  } else if (!event.loading && !tab->committed) {
    // The first address of the tab committed nothing (refused, cancelled): the view shows no
    // document, so the tab has no address, title or place in the session.
    tab->url.clear();
    tab->title.clear();
  }
  // Only a document that loaded is a visit: an address that did not resolve or refused the
  // connection is no page of the history or the new-tab tiles.
  if (!event.loading && !event.url.empty() && !event.failed && !tab->is_private &&
      !is_internal_origin_url(event.url)) {
    store_add_visit(state.store, event.url, unix_time_seconds(state.platform->system()));
    if (!tab->title.empty()) store_set_visit_title(state.store, event.url, tab->title);
    refresh_newtab_pages(state);
  }
  // The handlers above may have changed the tab list; look the tab up again.
  const Tab* active = active_tab(state);
  if (active && active->id == event.tab_id) update_window_title(state);
  push_state(state);
}

void handle_title_changed(AppState& state, TitleChanged event) {
  Tab* tab = find_tab(state, event.tab_id);
  if (!tab) return;
  tab->title = std::string(text::first_chars(text::to_valid_utf8(event.title), kTitleChars));
  // New-tab tiles show a visited page by its title: a title that arrives after the visit was
  // recorded must reach the open new-tab pages too.
  if (!tab->is_private && !tab->error_page && store_set_visit_title(state.store, tab->url, tab->title)) {
    refresh_newtab_pages(state);
  }
  const Tab* active = active_tab(state);
  if (active && active->id == event.tab_id) update_window_title(state);
  push_state(state);
}

void handle_search_requested(AppState& state, SearchRequested event) {
  Tab* tab = find_tab(state, event.tab_id);
  if (!tab) return;
  const auto url = search_request_address(event.query, state.settings);
  if (!url) return;
  tab->view->navigate(*url);
  tab->url = *url;
  tab->loading = true;
  push_state(state);
}

void handle_open_in_new_tab(AppState& state, OpenInNewTab event) {
  if (event.url.rfind("http://", 0) != 0 && event.url.rfind("https://", 0) != 0) return;
  const Tab* tab = active_tab(state);
  const TabPrivacy privacy = tab && tab->is_private ? TabPrivacy::Private : TabPrivacy::Normal;
  open_foreground_tab(state, std::move(event.url), privacy);
}

void handle_open_from_second_instance(AppState& state, OpenFromSecondInstance event) {
  state.window->restore_show_focus();
  for (std::string& url : event.urls) open_foreground_tab(state, std::move(url), TabPrivacy::Normal);
}

void handle_tab_state_changed(AppState& state, TabStateChanged event) {
  if (find_tab(state, event.tab_id)) push_state(state);
}

}  // namespace kv
