/*
 * Maps the theme setting, a free text, to the platform's theme request and to background colours.
 */
#include "main/app/window_theme.h"

#include "main/app/internal_urls.h"

namespace kv {
namespace {

constexpr platform::Rgba kLightBackground{246, 246, 250, 255};
constexpr platform::Rgba kDarkBackground{3, 3, 8, 255};

}  // namespace

platform::ThemePreference theme_preference(const Settings& settings) {
  if (settings.theme == "light") return platform::ThemePreference::Light;
  if (settings.theme == "dark") return platform::ThemePreference::Dark;
  // Covers "system" and also an empty or unknown text.
  return platform::ThemePreference::System;
}

platform::Rgba window_background(platform::Theme shown) {
  // Takes the theme really shown, whereas web_view_background knows only the setting.
  return shown == platform::Theme::Light ? kLightBackground : kDarkBackground;
}

platform::Rgba web_view_background(const Settings& settings) {
  return settings.theme == "light" ? kLightBackground : kDarkBackground;
}

platform::Rgba document_canvas(const Settings& settings, std::string_view url) {
  constexpr platform::Rgba kWhite{255, 255, 255, 255};
  // Decided by address prefix alone, so any page on the internal origin gets the themed canvas.
  return is_internal_origin_url(url) ? web_view_background(settings) : kWhite;
}

}  // namespace kv
