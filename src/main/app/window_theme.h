// How the "theme" setting reaches the window and the web views: the theme each is asked to
// follow and the colour painted behind them before a page draws. Start-up, new tabs and settings
// changes share it, so the three always agree.
#pragma once

#include <string_view>

#include "platform/types.h"
#include "store/settings.h"

namespace kv {

// The theme asked of the window and of content pages: "light", "dark", otherwise the desktop's.
platform::ThemePreference theme_preference(const Settings& settings);

// Background colour of the window for the theme it actually shows.
platform::Rgba window_background(platform::Theme shown);

// Background colour of web views for the `theme` setting: light only for "light", so a
// "system" theme starts dark whatever the desktop shows.
platform::Rgba web_view_background(const Settings& settings);

// The canvas of a tab's document at `url`: the web view background above for the internal pages
// (the new-tab page), white for every other document, as every browser draws a page that brings
// no colours of its own. A page that declares a dark colour scheme gets its dark canvas from the
// engine over the white one.
platform::Rgba document_canvas(const Settings& settings, std::string_view url);

}  // namespace kv
