// Room tabs: content tabs: creation, operations, web view callbacks, content page messages,
// window layout, snapshot and find in page.
//
// Content tabs: building a tab's web view and inserting it in the strip, and the small tab
// operations many commands share (open, navigate, close, zoom, focus, bookmark, full screen,
// window title). Lives on the event-loop thread; every function works on AppState.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "main/app/app_state.h"

namespace kv {

enum class TabPrivacy { Normal, Private };
enum class TabActivation { Background, Activate };
// Whether a new tab's page loads now or when the tab is first shown.
enum class TabLoad { Now, WhenShown };

// Zoom factors a tab steps through, and how close a factor must be to count as a step.
inline constexpr double kZoomSteps[] = {0.3, 0.5, 0.67, 0.75, 0.8, 0.9, 1, 1.1, 1.25, 1.5, 1.75, 2, 2.5, 3};
inline constexpr double kZoomStepTolerance = 0.001;
// The reopen stack keeps at most this many addresses.
inline constexpr std::size_t kReopenStackCap = 25;
inline constexpr std::string_view kInternalSearchPrefix = "https://korvel.localhost/search?q=";

// Builds a hidden tab web view and inserts the tab right after the active one (first tab at 0).
// The tab becomes active when asked or when it is the first. Neither lays out, focuses nor
// pushes the state. Only the web-view host's creation error is returned.
Result<void> create_tab(AppState& state, std::optional<std::string> url, TabPrivacy privacy,
                        TabActivation activation, TabLoad load = TabLoad::Now);
// create_tab, then the focus and refresh its callers need.
void open_new_tab(AppState& state, std::optional<std::string> url, TabPrivacy privacy,
                  TabActivation activation);
// The address a tab opens with when none is given: the resolved home page, else the new-tab page.
std::string home_page_url(const AppState& state);
void navigate_active_tab(AppState& state, const std::string& url);
// Closes the tab at `index` (nothing when out of range); never leaves the strip empty.
void close_tab(AppState& state, std::size_t index);
// Hides and blanks a removed tab's web view and parks it until the next DeferredTick.
void retire_tab_web_view(AppState& state, Tab tab);
// Destroys every parked web view (the DeferredTick event).
void handle_deferred_tick(AppState& state);
// > 0: one step in, < 0: one step out, 0: the default_zoom setting.
void zoom_active_tab(AppState& state, int32_t dir);
// The zoom factor one step from `zoom` in direction `dir` (not 0).
double next_zoom_step(double zoom, int32_t dir);
void refresh_and_focus(AppState& state, bool focus_omnibox);
void update_window_title(AppState& state);
// The main window's title for the current active tab.
std::string window_title_text(const AppState& state);
void run_script_in_active_tab(AppState& state, const std::string& script);
void toggle_bookmark_active(AppState& state);
void toggle_fullscreen(AppState& state);
// The engine's argument text for the settings: features off, the accept-language list, the
// interface language.
std::string browser_arguments(const Settings& settings);
// The languages the engine gives pages (their navigator.languages) for these settings: the
// accept-language list of browser_arguments, else the system locale's language; maybe none.
std::vector<std::string> page_languages(const Settings& settings, std::string_view locale_language);

// The active tab, or null when `active` designates none.
Tab* active_tab(AppState& state);
const Tab* active_tab(const AppState& state);
// The first tab with this id in strip order, or null.
Tab* find_tab(AppState& state, uint64_t id);
// Index of the first tab with this id, or none.
std::optional<std::size_t> tab_index(const AppState& state, uint64_t id);

// The downloads folder of new tabs: the system's, else "Downloads" in the local data folder.
std::string tab_downloads_dir(const AppState& state);
std::string fallback_downloads_dir(const AppState& state);

}  // namespace kv
