// Building a tab's web view and inserting the tab in the strip.
#include <algorithm>
#include <cmath>
#include <limits>

#include "main/pages/asset_server.h"
#include "main/ui/browser_actions.h"
#include "main/app/data_folders.h"
#include "main/app/internal_urls.h"
#include "main/tabs/layout.h"
#include "main/tabs/tab_callbacks.h"
#include "main/tabs/tabs.h"
#include "main/app/window_theme.h"
#include "main/passkeys/passkey_events.h"
#include "omnibox/omnibox_input.h"

namespace kv {

// Works out a new tab's address and download folder, then builds its web view: the callback
// context is filled first, the handlers in the view options copy it, and the host creates the view
// from those options. The tab strip changes only after that creation succeeds, so an error leaves
// the tabs and the active index as they were; only the id counter has moved on.
std::string fallback_downloads_dir(const AppState& state) {
  return join_path(local_data_folder(state.platform->system()), "Downloads");
}

std::string tab_downloads_dir(const AppState& state) {
  // An empty path counts as no answer, just like a missing one.
  if (auto dir = state.platform->system().downloads_dir(); dir && !dir->empty()) return *dir;
  return fallback_downloads_dir(state);
}

std::string home_page_url(const AppState& state) {
  if (!state.settings.homepage.empty()) {
    if (auto url = resolve_omnibox_input(state.settings.homepage, state.settings)) return *url;
  }
  return newtab_page_url();
}

Result<void> create_tab(AppState& state, std::optional<std::string> url, TabPrivacy privacy,
                        TabActivation activation, TabLoad load) {
  const uint64_t id = state.next_id++;
  const std::string address = url ? std::move(*url) : home_page_url(state);
  const bool is_private = privacy == TabPrivacy::Private;
  const WindowArea area = window_area(state);

  TabCallbackContext callbacks;
  callbacks.proxy = state.proxy;
  callbacks.tab_id = id;
  callbacks.downloads_dir = tab_downloads_dir(state);
  callbacks.is_private = is_private;
  callbacks.reservations = state.download_reservations;
  platform::WebViewOptions options;
  const bool deferred = load == TabLoad::WhenShown;
  // A deferred tab gets no initial address here; its strip entry still keeps the address in
  // tab.url, with loading false.
  if (!deferred) options.initial_url = address;
  options.private_mode = is_private;
  options.visible = false;
  // The view starts below the bar; a bar of 80 in a window 60 high gives a height of 0, not -20.
  options.bounds = {0, area.bar, std::max(area.width, 0.0), std::max(area.height - area.bar, 0.0)};
  // Until its first document commits the view shows the theme's colour, not a white flash.
  const platform::Rgba options_background = web_view_background(state.settings);
  options.background = options_background;
  options.color_scheme = theme_preference(state.settings);
  options.devtools = true;
  options.zoom_control = true;
  // The page hook gets its own script world: neither the page nor its frames can post as it.
  options.startup_script = page_hook_script();
  options.message_world = platform::MessageWorld::Isolated;
  // Passkeys: the bridge runs where the page sees it; its relay sits beside the page hook.
  if (auto passkeys = passkey_tab_scripts(state)) {
    *options.startup_script += passkeys->relay;
    options.page_world_script = std::move(passkeys->bridge);
    // Must be set before make_tab_handlers runs, because the handlers capture a copy of this
    // context and would miss a later change.
    callbacks.passkeys = true;
  }
  options.scheme_handler = make_ui_asset_handler(state.newtab_data);
  options.handlers = make_tab_handlers(callbacks);

  auto view = state.platform->create_web_view(*state.window, *state.web_context, std::move(options));
  if (!view.ok()) return make_error(view.error());

  const double zoom = state.settings.default_zoom;
  if (std::fabs(zoom - 1.0) > std::numeric_limits<double>::epsilon()) (*view)->set_zoom(zoom);

  const bool was_empty = state.tabs.empty();
  // With 3 tabs and active 1, k is 2 and a background tab leaves active at 1. An active index past
  // the end, say 5, gives k = 3 and is raised to 6 below, so it still designates no tab.
  const std::size_t k = was_empty ? 0 : std::min(state.active + 1, state.tabs.size());
  Tab tab;
  tab.view = std::move(view.value());
  tab.url = address;
  tab.id = id;
  tab.zoom = zoom;
  tab.loading = !deferred;
  tab.is_private = is_private;
  tab.canvas = options_background;
  tab.deferred = deferred;
  state.tabs.insert(state.tabs.begin() + static_cast<std::ptrdiff_t>(k), std::move(tab));
  if (activation == TabActivation::Activate || was_empty) {
    state.active = k;
  } else if (state.active >= k) {
    ++state.active;
  }
  return ok_result();
}

}  // namespace kv
