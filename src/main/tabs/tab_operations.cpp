// The tab operations commands and events share: open, navigate, close, park, zoom, focus,
// window title, bookmark and full screen.
#include <algorithm>
#include <chrono>
#include <thread>

#include "base/text/unicode_text.h"
#include "base/text/utf8.h"
#include "main/app/internal_urls.h"
#include "main/tabs/layout.h"
#include "main/pages/newtab_data.h"
#include "main/passkeys/passkey_events.h"
#include "main/tabs/tabs.h"
#include "main/ui/ui_channel.h"
#include "main/app/unix_time.h"

namespace kv {

namespace {

// How long a closed tab's web view stays parked before a DeferredTick is posted to destroy it.
constexpr auto kParkedViewDelay = std::chrono::milliseconds(400);
constexpr std::size_t kBookmarkTitleChars = 200;

bool is_web_address(std::string_view url) {
  return url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
}

// Runs on a detached thread of its own, so it takes the proxy by value and touches no AppState;
// the parked views are destroyed later, when the loop handles the posted tick.
void deferred_event_thread(EventProxy proxy) {
  std::this_thread::sleep_for(kParkedViewDelay);
  (void)proxy.post(DeferredTick{});
}

}  // namespace

// The pointer refers into state.tabs, so inserting or erasing a tab invalidates it; look the tab
// up again afterwards. With an empty strip the bounds test fails even for active 0 and gives null.
Tab* active_tab(AppState& state) {
  return state.active < state.tabs.size() ? &state.tabs[state.active] : nullptr;
}

const Tab* active_tab(const AppState& state) {
  return state.active < state.tabs.size() ? &state.tabs[state.active] : nullptr;
}

std::optional<std::size_t> tab_index(const AppState& state, uint64_t id) {
  for (std::size_t i = 0; i < state.tabs.size(); ++i) {
    if (state.tabs[i].id == id) return i;
  }
  return std::nullopt;
}

Tab* find_tab(AppState& state, uint64_t id) {
  const auto index = tab_index(state, id);
  return index ? &state.tabs[*index] : nullptr;
}

void open_new_tab(AppState& state, std::optional<std::string> url, TabPrivacy privacy,
                  TabActivation activation) {
  // Without an address or a home page the tab opens on the new-tab page, where typing an address
  // comes next.
  const bool focus_omnibox = !url && state.settings.homepage.empty();
  if (!create_tab(state, std::move(url), privacy, activation).ok()) {
    layout_web_views(state);
    push_state(state);
  } else if (activation == TabActivation::Activate) {
    refresh_and_focus(state, focus_omnibox);
  } else {
    layout_web_views(state);
    push_state(state);
  }
}

void navigate_active_tab(AppState& state, const std::string& url) {
  Tab* tab = active_tab(state);
  if (!tab) return;
  tab->view->navigate(url);
  // Set ahead of the engine's own report so that the state pushed below already shows the target
  // as loading; handle_url_changed later overwrites both fields.
  tab->url = url;
  tab->loading = true;
  tab->view->focus();
  push_state(state);
}

void close_tab(AppState& state, std::size_t index) {
  if (index >= state.tabs.size()) return;
  // Moved out before the erase, so the web view outlives its slot in the strip and can be handed
  // to retire_tab_web_view.
  Tab tab = std::move(state.tabs[index]);
  state.tabs.erase(state.tabs.begin() + static_cast<std::ptrdiff_t>(index));
  if (!tab.is_private && !tab.url.empty() && !is_newtab_url(tab.url)) {
    // At 25 entries the oldest is dropped before the push, which keeps the stack within its cap.
    if (state.closed_tabs.size() > kReopenStackCap - 1) state.closed_tabs.erase(state.closed_tabs.begin());
    state.closed_tabs.push_back(tab.url);
  }
  retire_tab_web_view(state, std::move(tab));

  if (!state.tabs.empty()) {
    const std::size_t length = state.tabs.size();
    // Closing index 0 with active 2 moves active to 1, the same tab as before. Closing the active
    // tab in the middle leaves the number alone, so its right neighbour takes over; closing it at
    // the end selects the new last tab.
    if (index < state.active || state.active >= length) {
      // active is at least 1 here whenever index < active; at length it steps back one.
      state.active = std::min(state.active - 1, length - 1);
    }
    refresh_and_focus(state, false);
    return;
  }
  if (create_tab(state, std::nullopt, TabPrivacy::Normal, TabActivation::Activate).ok()) {
    refresh_and_focus(state, state.settings.homepage.empty());
  } else {
    layout_web_views(state);
    push_state(state);
  }
}

// The caller has already taken the tab out of state.tabs, so find_tab no longer finds its id and
// late reports, the blank page's included, change no tab.
void retire_tab_web_view(AppState& state, Tab tab) {
  cancel_passkey_of_tab(state, tab.id);
  tab.view->set_visible(false);
  tab.view->navigate("about:blank");
  state.parked_tabs.push_back(std::move(tab));
  // The web view is not destroyed inside the close: the engine may still be calling into it.
  std::thread(deferred_event_thread, state.proxy).detach();
}

// Empties the whole list: a tab parked 300 ms after another goes with the earlier tab's tick,
// about 100 ms later.
void handle_deferred_tick(AppState& state) { state.parked_tabs.clear(); }

double next_zoom_step(double zoom, int32_t dir) {
  if (dir > 0) {
    // The tolerance keeps a factor that is a hair off a step from counting as below it: from 1 the
    // search starts above 1.001 and gives 1.1. A factor between steps, such as 0.6, goes to 0.67
    // here and to 0.5 on the way out.
    const double c = zoom + kZoomStepTolerance;
    for (double step : kZoomSteps) {
      if (step > c) return step;
    }
    return std::end(kZoomSteps)[-1];
  }
  const double c = zoom - kZoomStepTolerance;
  for (auto it = std::rbegin(kZoomSteps); it != std::rend(kZoomSteps); ++it) {
    if (*it < c) return *it;
  }
  return kZoomSteps[0];
}

void zoom_active_tab(AppState& state, int32_t dir) {
  Tab* tab = active_tab(state);
  if (!tab) return;
  tab->zoom = dir == 0 ? state.settings.default_zoom : next_zoom_step(tab->zoom, dir);
  tab->view->set_zoom(tab->zoom);
  push_state(state);
}

void refresh_and_focus(AppState& state, bool focus_omnibox) {
  layout_web_views(state);
  update_window_title(state);
  push_state(state);
  Tab* tab = active_tab(state);
  if (!focus_omnibox) {
    if (!tab) return;
    // A new-tab page gives the keyboard to the address field even when the caller did not ask for
    // it.
    if (!is_newtab_url(tab->url)) {
      tab->view->focus();
      return;
    }
  }
  if (state.ui_view) state.ui_view->focus();
  send_to_ui(state, nlohmann::json{{"a", "focusOmnibox"}, {"t", "action"}});
}

std::string window_title_text(const AppState& state) {
  static constexpr std::string_view kProduct = "Korvel Browser";
  const Tab* tab = active_tab(state);
  std::string text;
  if (tab && !is_newtab_url(tab->url)) {
    // A title of white space alone counts as none. If the host is empty too, the product name
    // stands by itself.
    text = text::trim_white_space(tab->title).empty() ? host_without_www(tab->url) : tab->title;
  }
  if (text.empty()) return std::string(kProduct);
  return text + " \u00B7 " + std::string(kProduct);
}

void update_window_title(AppState& state) { state.window->set_title(window_title_text(state)); }

void run_script_in_active_tab(AppState& state, const std::string& script) {
  if (Tab* tab = active_tab(state)) tab->view->run_script(script);
}

void toggle_bookmark_active(AppState& state) {
  const Tab* tab = active_tab(state);
  if (!tab || tab->is_private || !is_web_address(tab->url)) return;
  auto& bookmarks = state.store.bookmarks;
  const auto existing = std::find_if(bookmarks.begin(), bookmarks.end(),
                                     [&](const Bookmark& b) { return b.url == tab->url; });
  if (existing != bookmarks.end()) {
    bookmarks.erase(existing);
  } else {
    const std::string title = text::to_valid_utf8(tab->title);
    // A view into `title`, which must stay alive until the bookmark has copied the text.
    const std::string_view trimmed = is_newtab_url(tab->url) ? std::string_view() : text::trim_white_space(title);
    bookmarks.push_back(Bookmark{tab->url,
                                 trimmed.empty() ? host_without_www(tab->url)
                                                 : std::string(text::first_chars(trimmed, kBookmarkTitleChars)),
                                 unix_time_seconds(state.platform->system())});
  }
  write_bookmarks_file(state.store);
  refresh_newtab_pages(state);
  // Adding the first bookmark or removing the last can change the bar's height between 88 and 122,
  // so the views are placed again.
  layout_web_views(state);
  push_state(state);
}

void toggle_fullscreen(AppState& state) {
  // Flipped before the layout, which takes the bar height as 0 in full screen.
  state.fullscreen = !state.fullscreen;
  state.window->set_fullscreen(state.fullscreen);
  layout_web_views(state);
  // Full screen hides the UI page's bar: a keyboard focus left in it would vanish with it and no
  // key, F11 included, would reach the browser. The page takes it, as when a panel closes.
  if (state.fullscreen && state.overlay == OverlayMode::None) {
    if (Tab* tab = active_tab(state)) tab->view->focus();
  }
  push_state(state);
}

}  // namespace kv
