// Placing the child web views of the main window: the UI web view over the bar (or the whole
// window under an overlay), the content tabs below it, the extension side panel at the right.
// Lives on the event-loop thread; the placement is a function of AppState and the window's size
// and scale.
#pragma once

#include "main/app/app_state.h"

namespace kv {

inline constexpr double kBarHeight = 88;
inline constexpr double kBarHeightWithBookmarks = 122;
inline constexpr double kPanelWidth = 400;

// The window's client area in logical pixels and the bar height.
struct WindowArea {
  double width = 0;
  double height = 0;
  double bar = 0;
};

// 0 in full screen; 122 with the bookmarks bar on and at least one bookmark; else 88.
double bar_height(const AppState& state);
WindowArea window_area(const AppState& state);

// Places every web view; the tab it shows starts loading its page if it was restored deferred.
void layout_web_views(AppState& state);

}  // namespace kv
