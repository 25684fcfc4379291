// The named browser actions and the page hook of the content tabs. Actions reach run_action from
// the UI page ("key" and "action") and from a content tab's hook (PageMessage, active tab only).
#include "main/ui/browser_actions.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

#include "main/pages/asset_server.h"
#include "main/app/data_folders.h"
#include "main/app/internal_urls.h"
#include "main/tabs/layout.h"
#include "main/tabs/tabs.h"
#include "main/ui/ui_channel.h"

namespace kv {

namespace {

// Actions the UI page shows itself; the focus moves into the UI web view first so its panel or
// field can take the keyboard.
constexpr std::array<std::string_view, 7> kFocusingPageActions = {
    "find", "menu", "history", "downloads", "bookmarks", "settings", "focusOmnibox"};
// Actions the UI page handles where the focus already is.
constexpr std::array<std::string_view, 3> kPageActions = {"escape", "findNext", "findPrev"};

template <std::size_t N>
bool is_one_of(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::string_view candidate : names) {
    if (candidate == name) return true;
  }
  return false;
}

// "tab" followed by an optional "+" and decimal digits that fit 64 bits: the number.
std::optional<uint64_t> parse_tab_number(std::string_view name) {
  if (name.substr(0, 3) != "tab") return std::nullopt;
  std::string_view digits = name.substr(3);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  uint64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

// A tab opened by an action: focused on success; after a failure the page is shown the tabs as
// they are.
void open_action_tab(AppState& state, std::optional<std::string> url, TabPrivacy privacy,
                     bool focus_omnibox) {
  if (create_tab(state, std::move(url), privacy, TabActivation::Activate).ok()) {
    refresh_and_focus(state, focus_omnibox);
  } else {
    layout_web_views(state);
    push_state(state);
  }
}

void reopen_closed_tab(AppState& state) {
  if (state.closed_tabs.empty()) return;
  std::string url = std::move(state.closed_tabs.back());
  state.closed_tabs.pop_back();
  open_action_tab(state, std::move(url), TabPrivacy::Normal, false);
}

void select_tab(AppState& state, std::size_t index) {
  if (index >= state.tabs.size() || index == state.active) return;
  state.active = index;
  refresh_and_focus(state, false);
}

// The tab a switching action selects, or none (also without tabs).
std::optional<std::size_t> tab_switch_target(const AppState& state, std::string_view name) {
  const std::size_t n = state.tabs.size();
  if (n == 0) return std::nullopt;
  if (name == "nextTab") return (state.active + 1) % n;
  if (name == "prevTab") return (state.active + n - 1) % n;
  if (name == "tabLast") return n - 1;
  if (auto number = parse_tab_number(name)) return *number == 0 ? 0 : *number - 1;
  return std::nullopt;
}

bool is_tab_switch(std::string_view name) {
  return name == "nextTab" || name == "prevTab" || name == "tabLast" || parse_tab_number(name);
}

void toggle_bookmarks_bar(AppState& state) {
  state.settings.bookmarks_bar = !state.settings.bookmarks_bar;
  save_settings_file(roaming_data_folder(state.platform->system()), state.settings, &state.settings_rejected);
  layout_web_views(state);
  push_state(state);
}

void run_active_view_action(AppState& state, std::string_view name) {
  Tab* tab = active_tab(state);
  if (!tab) return;
  platform::WebView& view = *tab->view;
  // Back, forward and stop go through the engine: a page can replace history.back().
  if (name == "stop") view.stop();
  else if (name == "back") view.go_back();
  else if (name == "forward") view.go_forward();
  else if (name == "reload") view.reload();
  else if (name == "hardReload") view.run_script("location.reload()");
  else if (name == "print") view.run_script("window.print()");
  else if (name == "devtools") view.open_devtools();
}

bool is_active_view_action(std::string_view name) {
  return name == "stop" || name == "back" || name == "forward" || name == "reload" ||
         name == "hardReload" || name == "print" || name == "devtools";
}

}  // namespace

void run_action(AppState& state, std::string_view name) {
  if (is_active_view_action(name)) {
    run_active_view_action(state, name);
  } else if (name == "home") {
    navigate_active_tab(state, home_page_url(state));
  } else if (name == "newTab") {
    open_action_tab(state, std::nullopt, TabPrivacy::Normal, state.settings.homepage.empty());
  } else if (name == "newPrivate") {
    open_action_tab(state, newtab_page_url(), TabPrivacy::Private, false);
  } else if (name == "reopen") {
    reopen_closed_tab(state);
  } else if (name == "closeTab") {
    if (!state.tabs.empty()) close_tab(state, state.active);
  } else if (is_tab_switch(name)) {
    if (auto index = tab_switch_target(state, name)) select_tab(state, *index);
  } else if (name == "zoomIn") {
    zoom_active_tab(state, 1);
  } else if (name == "zoomOut") {
    zoom_active_tab(state, -1);
  } else if (name == "zoomReset") {
    zoom_active_tab(state, 0);
  } else if (name == "bookmark") {
    toggle_bookmark_active(state);
  } else if (name == "fullscreen") {
    toggle_fullscreen(state);
  } else if (name == "bookmarksBar") {
    toggle_bookmarks_bar(state);
  } else if (is_one_of(kFocusingPageActions, name)) {
    if (!state.ui_ready) {
      state.early_page_action = std::string(name);
      return;
    }
    if (state.ui_view) state.ui_view->focus();
    send_to_ui(state, ui_action_message(name));
  } else if (is_one_of(kPageActions, name)) {
    send_to_ui(state, ui_action_message(name));
  }
}

std::optional<ChordAction> chord_action(std::string_view chord) {
  static const nlohmann::json table =
      nlohmann::json::parse(shortcut_table_text(), nullptr, /*allow_exceptions=*/false);
  if (!table.is_object()) return std::nullopt;
  const auto found = table.find(std::string(chord));
  if (found == table.end() || !found->is_string()) return std::nullopt;
  ChordAction result{found->get<std::string>()};
  result.keep_from_page = result.action != "escape";
  return result;
}

std::string page_hook_script() {
  // Runs in the top frame's isolated world, after the backend defined window.ipc there: the
  // page's scripts see neither the guard nor the port. Only events the user made (isTrusted)
  // count, so a page cannot synthesise a mouse button to move its tab through the history.
  static constexpr std::string_view kScript = R"JS((function () {
  if (window.top !== window || window.__korvel) return;
  window.__korvel = 1;
  var post = function (message) { window.ipc.postMessage(JSON.stringify(message)); };
  window.addEventListener('pageshow', function (e) {
    if (e.isTrusted && e.persisted) post({ k: 'shown' });
  });
  window.addEventListener('mouseup', function (e) {
    if (!e.isTrusted || (e.button !== 3 && e.button !== 4)) return;
    e.preventDefault();
    post({ k: 'key', a: e.button === 3 ? 'back' : 'forward' });
  }, true);
})();
)JS";
  return std::string(kScript);
}

}  // namespace kv
