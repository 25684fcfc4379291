// The UI page's commands for actions, the overlay and the tab strip.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "main/tabs/find_and_snapshot.h"
#include "main/ui/browser_actions.h"
#include "main/app/internal_urls.h"
#include "main/ui/json_access.h"
#include "main/tabs/layout.h"
#include "main/tabs/tabs.h"
#include "main/ui/ui_channel.h"
#include "main/ui/ui_commands_handlers.h"

namespace kv::ui_commands {

namespace {

bool is_web_address(std::string_view url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// A missing "background" reads as false, so a tab comes to the front unless the message asks
// otherwise.
TabActivation activation_for(const Message& message) {
  return member_flag(message, "background") ? TabActivation::Background : TabActivation::Activate;
}

// "float": a picture of the active tab first; the overlay becomes Full when it arrives.
void request_snapshot(AppState& state) {
  // The overlay already covers the page, so no picture is taken: the page gets an empty one at
  // once, with 0 in place of a sequence number.
  if (state.overlay == OverlayMode::Full) {
    send_to_ui(state, ui_snapshot_message("", 0));
    return;
  }
  // Each request takes a fresh number and replaces the pending one, so a picture from an earlier
  // request can be told from the one now awaited.
  const uint64_t seq = ++state.snapshot_seq;
  state.pending_snapshot = seq;
  if (Tab* tab = active_tab(state)) {
    tab_capture_snapshot(*tab, state.proxy, seq);
  } else {
    // Without a tab there is nothing to capture, but the event is still posted under this number,
    // so the request does not stay unanswered.
    post_snapshot_event(state.proxy, seq);
  }
}

// Any unknown or missing mode closes the overlay. "float" never gets here, as the caller handles
// it first.
OverlayMode overlay_for(std::string_view mode) {
  if (mode == "full") return OverlayMode::Full;
  if (mode == "drawer") return OverlayMode::Drawer;
  return OverlayMode::None;
}

}  // namespace

void key(AppState& state, const Message& message) { run_action(state, json_member_string(message, "a")); }

void overlay(AppState& state, const Message& message) {
  const std::string mode = json_member_string(message, "mode");
  // No tooltip over a menu: one the engine had asked for before the page dropped its titles
  // would cover the menu's first items until the pointer moved.
  if (state.ui_view) state.ui_view->set_tooltips(mode != "float");
  if (mode == "float") {
    request_snapshot(state);
    return;
  }
  // A picture still on its way no longer matches what the page shows.
  state.pending_snapshot.reset();
  state.overlay = overlay_for(mode);
  layout_web_views(state);
  // Full hides every tab: a tab left with the keyboard would swallow every key.
  if (state.overlay == OverlayMode::Full) {
    if (state.ui_view) state.ui_view->focus();
    return;
  }
  if (state.overlay != OverlayMode::None || member_flag(message, "keepFocus")) return;
  if (Tab* tab = active_tab(state)) tab->view->focus();
}

void open(AppState& state, const Message& message) {
  std::string url = json_member_string(message, "url");
  if (!is_web_address(url)) return;
  if (member_flag(message, "newTab")) {
    open_new_tab(state, std::move(url), TabPrivacy::Normal, activation_for(message));
  } else {
    navigate_active_tab(state, url);
  }
}

void new_tab(AppState& state, const Message& message) {
  // Stays empty when "url" is missing or not a string, which is different from an empty address:
  // only the former lets a private tab fall back to the new-tab page.
  std::optional<std::string> url;
  if (const auto it = message.find("url"); it != message.end() && it->is_string()) {
    url = it->get<std::string>();
  }
  const bool is_private = member_flag(message, "private");
  // A private tab opened without an address never shows the home page.
  if (!url && is_private) url = newtab_page_url();
  open_new_tab(state, std::move(url), is_private ? TabPrivacy::Private : TabPrivacy::Normal,
               activation_for(message));
}

// The page names tabs by id, not by position, so a message about a tab that has meanwhile gone
// finds no index and does nothing.
void close(AppState& state, const Message& message) {
  if (const auto index = tab_index(state, json_member_u64(message, "id"))) close_tab(state, *index);
}

void activate(AppState& state, const Message& message) {
  const auto index = tab_index(state, json_member_u64(message, "id"));
  // Activating the tab that is already active is a no-op: no refresh and no change of focus.
  if (!index || *index == state.active) return;
  state.active = *index;
  refresh_and_focus(state, false);
}

// Reorders the strip while the same tab stays active. "to" is the position after the move: with A
// B C D, moving A to 2 first leaves B C D and then gives B C A D.
void move(AppState& state, const Message& message) {
  const auto index = tab_index(state, json_member_u64(message, "id"));
  if (!index) return;
  const Tab* active = active_tab(state);
  // The id is copied now because the erase and insert below shift the tabs, after which neither
  // the pointer nor the old index can be relied on.
  const std::optional<uint64_t> active_id = active ? std::optional<uint64_t>(active->id) : std::nullopt;
  const std::size_t n = state.tabs.size();
  // A found index means at least one tab, so n - 1 cannot wrap. Capping at n - 1 keeps the insert
  // valid: after the erase that is exactly the end of the list.
  const std::size_t to = static_cast<std::size_t>(std::min<uint64_t>(json_member_u64(message, "to"), n - 1));
  Tab tab = std::move(state.tabs[*index]);
  state.tabs.erase(state.tabs.begin() + static_cast<std::ptrdiff_t>(*index));
  state.tabs.insert(state.tabs.begin() + static_cast<std::ptrdiff_t>(to), std::move(tab));
  state.active = 0;
  if (active_id) state.active = tab_index(state, *active_id).value_or(0);
  // Nothing the host shows changes: no layout.
  push_state(state);
}

void duplicate(AppState& state, const Message& message) {
  const auto index = tab_index(state, json_member_u64(message, "id"));
  if (!index) return;
  const Tab& source = state.tabs[*index];
  // Copied before the new tab is opened: source refers into state.tabs, and adding a tab may move
  // the elements.
  std::string url = source.url;
  const TabPrivacy privacy = source.is_private ? TabPrivacy::Private : TabPrivacy::Normal;
  // New tabs go right after the active one, so the copy lands next to its source.
  state.active = *index;
  open_new_tab(state, std::move(url), privacy, TabActivation::Activate);
}

void close_others(AppState& state, const Message& message) {
  const auto index = tab_index(state, json_member_u64(message, "id"));
  if (!index) return;
  // The whole list is taken out first, so that state already holds just the kept tab, at index 0,
  // while the others are retired.
  std::vector<Tab> tabs = std::move(state.tabs);
  state.tabs.clear();
  state.tabs.push_back(std::move(tabs[*index]));
  state.active = 0;
  for (std::size_t i = 0; i < tabs.size(); ++i) {
    // This slot was moved from above; its tab now lives in state.tabs and must not be retired.
    if (i == *index) continue;
    Tab& tab = tabs[i];
    // Every closed address is kept here, without the cap of a single close.
    if (!tab.is_private && !is_newtab_url(tab.url)) state.closed_tabs.push_back(tab.url);
    retire_tab_web_view(state, std::move(tab));
  }
  refresh_and_focus(state, false);
}

// "dir" is cut to its low 32 bits, and a missing or non-integer value passes 0.
void zoom(AppState& state, const Message& message) { zoom_active_tab(state, member_i32(message, "dir")); }

void ext_tab(AppState& state, const Message& message) {
  std::string url = json_member_string(message, "url");
  if (!is_web_address(url)) return;
  // When the tab cannot be created there is no new tab to focus, so the else branch just lays out
  // the views and sends the state again.
  if (create_tab(state, std::move(url), TabPrivacy::Normal, TabActivation::Activate).ok()) {
    refresh_and_focus(state, false);
  } else {
    layout_web_views(state);
    push_state(state);
  }
}

}  // namespace kv::ui_commands
