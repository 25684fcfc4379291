/*
 * Computes the bounds and visibility of the window's web views afresh on each call, from the
 * window size, overlay mode and bar height. Hidden tabs get the same bounds as the shown one, and
 * showing a deferred tab also starts its load.
 */
#include "main/tabs/layout.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {

void place(platform::WebView& view, const platform::Rect& bounds, bool visible) {
  view.set_bounds(bounds);
  view.set_visible(visible);
}

// A restored tab loads its page the first time it is shown.
void start_deferred_load(Tab& tab) {
  if (!tab.deferred) return;
  // Cleared before navigating, so later layouts do not load the page again.
  tab.deferred = false;
  tab.loading = true;
  tab.view->navigate(tab.url);
}

}  // namespace

double bar_height(const AppState& state) {
  if (state.fullscreen) return 0;
  if (state.settings.bookmarks_bar && !state.store.bookmarks.empty()) return kBarHeightWithBookmarks;
  return kBarHeight;
}

WindowArea window_area(const AppState& state) {
  const platform::PixelSize size = state.window->client_size();
  const double scale = state.window->scale_factor();
  return {size.width / scale, size.height / scale, bar_height(state)};
}

void layout_web_views(AppState& state) {
  const auto [w, h, bar] = window_area(state);
  const double ui_height = state.overlay != OverlayMode::None ? h : bar;
  if (state.ui_view) {
    // Full screen without an overlay gives height 0, which hides the UI view.
    place(*state.ui_view, {0, 0, std::max(w, 0.0), std::max(ui_height, 0.0)}, ui_height > 0);
  }

  const double tab_width = state.overlay == OverlayMode::Drawer ? std::max(w - kPanelWidth, 0.0) : std::max(w, 0.0);
  const platform::Rect tab_bounds{0, bar, tab_width, std::max(h - bar, 0.0)};
  for (std::size_t i = 0; i < state.tabs.size(); ++i) {
    const bool shown = i == state.active && state.overlay != OverlayMode::Full;
    place(*state.tabs[i].view, tab_bounds, shown);
    if (shown) start_deferred_load(state.tabs[i]);
  }

  if (state.extension_panel) {
    const double requested = state.extension_panel_top;
    // NaN stands for no requested top; it would otherwise pass through both comparisons below into
    // the bounds.
    const double top = std::isnan(requested) ? bar : requested;
    // The window height is applied last: with h 60 and bar 88, y is 60 and the panel's height 0.
    const double y = std::min(std::max(top, bar), h);
    const bool shown = state.overlay == OverlayMode::Drawer && state.extension_panel_slug.has_value();
    place(*state.extension_panel,
          {std::max(w - kPanelWidth, 0.0), y, std::max(std::min(w, kPanelWidth), 0.0), std::max(h - y, 0.0)},
          shown);
  }
}

}  // namespace kv
