/*
 * Builds the JSON object from which the UI page draws the browser: the tabs, the active tab's id,
 * the bookmarks, the settings and the update status. build_ui_state reads AppState without
 * changing it and assembles the whole object anew on each call, with ui_tab_object and
 * ui_settings_object supplying the nested parts. Values that JSON or the page cannot use are
 * replaced on the way: zooms that are not finite become null, and the new-tab page's address
 * becomes an empty string.
 */
#include "main/ui_state.h"

#include <cmath>
#include <string>
#include <string_view>

#include "main/asset_server.h"
#include "main/build_info.h"
#include "main/internal_urls.h"
#include "store/unicode_text.h"

namespace kv {
namespace {

// NaN and infinity cannot be written in JSON, so they are turned into an explicit null.
nlohmann::json finite_or_null(double value) {
  return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

// A linear scan for an exact match, run once per tab, so a full build costs tabs times bookmarks
// comparisons.
bool is_bookmarked(std::string_view url, const std::vector<Bookmark>& bookmarks) {
  for (const Bookmark& bookmark : bookmarks) {
    if (bookmark.url == url) return true;
  }
  return false;
}

nlohmann::json ui_bookmarks_array(const std::vector<Bookmark>& bookmarks) {
  nlohmann::json items = nlohmann::json::array();
  for (const Bookmark& bookmark : bookmarks) {
    items.push_back({{"added", bookmark.added}, {"title", bookmark.title}, {"url", bookmark.url}});
  }
  return items;
}

nlohmann::json ui_languages_array() {
  nlohmann::json langs = nlohmann::json::array();
  for (std::string_view lang : kUiLanguages) langs.push_back(lang);
  return langs;
}

}  // namespace

nlohmann::json ui_tab_object(const Tab& tab, const std::vector<Bookmark>& bookmarks) {
  const bool newtab = is_newtab_url(tab.url);
  std::string host = host_without_www(tab.url);
  std::string title;
  if (!newtab) {
    // A title of nothing but white space counts as missing and the host is shown instead; any
    // other title is kept untrimmed.
    const bool blank = store_text::trim_white_space(tab.title).empty();
    // The host is copied here, before it is moved into the result below.
    title = blank ? host : tab.title;
  }
  return {
      {"back", tab.view != nullptr && tab.view->can_go_back()},
      {"bookmarked", is_bookmarked(tab.url, bookmarks)},
      {"forward", tab.view != nullptr && tab.view->can_go_forward()},
      {"host", std::move(host)},
      {"id", tab.id},
      {"loading", tab.loading},
      {"newtab", newtab},
      {"private", tab.is_private},
      {"secure", !newtab && tab.url.starts_with("https://")},
      {"title", std::move(title)},
      {"url", newtab ? std::string() : tab.url},
      {"zoom", finite_or_null(tab.zoom)},
  };
}

// Each key equals the name of its field. The default zoom is the one value that may turn into
// null.
nlohmann::json ui_settings_object(const Settings& s) {
  return {
      {"accent", s.accent},
      {"auto_update", s.auto_update},
      {"bookmarks_bar", s.bookmarks_bar},
      {"clear_on_exit", s.clear_on_exit},
      {"content_lang", s.content_lang},
      {"default_zoom", finite_or_null(s.default_zoom)},
      {"favicons", s.favicons},
      {"homepage", s.homepage},
      {"https_upgrade", s.https_upgrade},
      {"onboarded", s.onboarded},
      {"region", s.region},
      {"restore_session", s.restore_session},
      {"safe_search", s.safe_search},
      {"suggestions", s.suggestions},
      {"theme", s.theme},
      {"ui_lang", s.ui_lang},
  };
}

bool bookmarks_bar_shown(const AppState& app) {
  return !app.fullscreen && app.settings.bookmarks_bar && !app.store.bookmarks.empty();
}

nlohmann::json build_ui_state(const AppState& app) {
  nlohmann::json tabs = nlohmann::json::array();
  // One object per tab, in the order of the strip.
  for (const Tab& tab : app.tabs) tabs.push_back(ui_tab_object(tab, app.store.bookmarks));
  // The id is sent rather than the index: with ids 7 and 9 and active at 1, the page gets 9. The
  // bounds test also covers an empty tab list, which gives null.
  nlohmann::json active = app.active < app.tabs.size() ? nlohmann::json(app.tabs[app.active].id)
                                                       : nlohmann::json(nullptr);
  return {
      {"active", std::move(active)},
      {"barBookmarks", bookmarks_bar_shown(app)},
      {"bookmarks", ui_bookmarks_array(app.store.bookmarks)},
      {"closed", app.closed_tabs.size()},
      {"fullscreen", app.fullscreen},
      {"langs", ui_languages_array()},
      {"restartNeeded", app.restart_needed},
      {"settings", ui_settings_object(app.settings)},
      {"t", "state"},
      {"tabs", std::move(tabs)},
      {"update", app.update_state},
      {"version", kProgramVersion},
  };
}

}  // namespace kv
