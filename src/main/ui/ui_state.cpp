/*
 * Turns the app state into the object the page draws, in two forms: a JSON tree and the same
 * object as text appended to a string. Both take each tab's values from tab_fields, and one
 * BookmarkLookup serves all tabs of a state, so the display rules exist once. The tree gets its
 * key order from the library, while the text gets it from the order of the ObjectWriter calls. A
 * member added, renamed or dropped on one path therefore needs the same change on the other, at
 * its sorted place in the text. Nothing is cached between calls.
 */
#include "main/ui/ui_state.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

#include "base/text/unicode_text.h"
#include "main/pages/asset_server.h"
#include "main/app/build_info.h"
#include "main/app/internal_urls.h"
#include "main/ui/json_access.h"

namespace kv {
namespace {

// JSON has no notation for NaN or infinity. Making the null here gives the tree a real null as
// well, not just the text dumped from it.
nlohmann::json finite_or_null(double value) {
  return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

// What the page shows of one tab, before it is written as JSON.
struct UiTabFields {
  bool back = false;
  bool bookmarked = false;
  bool forward = false;
  std::string host;
  uint64_t id = 0;
  bool loading = false;
  bool newtab = false;
  bool is_private = false;
  bool secure = false;
  std::string title;
  std::string url;
  double zoom = 1.0;
};

// Answers "is this address bookmarked?" for every tab of one state. With many tabs and
// bookmarks a hash set replaces the scan of the whole list per tab.
class BookmarkLookup {
 public:
  // The set holds views into the bookmarks' own strings, and the list is kept by reference, so the
  // vector must outlive the lookup and stay unchanged meanwhile.
  BookmarkLookup(const std::vector<Bookmark>& bookmarks, size_t tab_count)
      : bookmarks_(bookmarks) {
    // With 400 bookmarks, 10 tabs give 4000 and keep the plain scan; 11 tabs give 4400 and build
    // the set.
    if (tab_count * bookmarks.size() <= kScanLimit) return;
    urls_.reserve(bookmarks.size());
    for (const Bookmark& bookmark : bookmarks) urls_.insert(bookmark.url);
  }

  bool contains(std::string_view url) const {
    // An empty set means the constructor chose the scan. The two cases can't be confused: passing
    // the limit takes at least one bookmark, so a set that was built is never empty.
    if (!urls_.empty()) return urls_.contains(url);
    for (const Bookmark& bookmark : bookmarks_) {
      if (bookmark.url == url) return true;
    }
    return false;
  }

 private:
  static constexpr size_t kScanLimit = 4096;
  const std::vector<Bookmark>& bookmarks_;
  std::unordered_set<std::string_view> urls_;
};

// Applies the display rules shared by the tree and the text. A new-tab page keeps an empty title
// and address, though its host is still filled in.
UiTabFields tab_fields(const Tab& tab, const BookmarkLookup& bookmarks) {
  UiTabFields f;
  f.newtab = is_newtab_url(tab.url);
  f.host = host_without_www(tab.url);
  if (!f.newtab) {
    // A title of nothing but white space would leave the tab without a label, so the host stands
    // in for it.
    const bool blank = text::trim_white_space(tab.title).empty();
    f.title = blank ? f.host : tab.title;
    f.url = tab.url;
  }
  // A tab may have no web view; it then reports no back, no forward and not secure.
  f.back = tab.view != nullptr && tab.view->can_go_back();
  f.forward = tab.view != nullptr && tab.view->can_go_forward();
  // Looked up by the tab's real address, not by f.url, which is empty for a new-tab page.
  f.bookmarked = bookmarks.contains(tab.url);
  f.id = tab.id;
  f.loading = tab.loading;
  f.is_private = tab.is_private;
  // Secure only for a document the engine loaded over TLS it accepted: an https address alone
  // may show the engine's error page of a refused certificate.
  f.secure = !f.newtab && tab.url.starts_with("https://") && tab.view != nullptr &&
             tab.view->secure_connection();
  f.zoom = tab.zoom;
  return f;
}

nlohmann::json tab_object(const Tab& tab, const BookmarkLookup& bookmarks) {
  UiTabFields f = tab_fields(tab, bookmarks);
  return {
      {"back", f.back},
      {"bookmarked", f.bookmarked},
      {"forward", f.forward},
      {"host", std::move(f.host)},
      {"id", f.id},
      {"loading", f.loading},
      {"newtab", f.newtab},
      {"private", f.is_private},
      {"secure", f.secure},
      {"title", std::move(f.title)},
      {"url", std::move(f.url)},
      {"zoom", finite_or_null(f.zoom)},
  };
}

nlohmann::json ui_bookmarks_array(const std::vector<Bookmark>& bookmarks) {
  // Started as an array because a default json value is null: an empty list must reach the page as
  // [].
  nlohmann::json items = nlohmann::json::array();
  for (const Bookmark& bookmark : bookmarks) {
    // Each inner pair begins with a string, which makes the library read the braces as an object
    // rather than an array of arrays.
    items.push_back({{"added", bookmark.added}, {"title", bookmark.title}, {"url", bookmark.url}});
  }
  return items;
}

nlohmann::json ui_languages_array() {
  nlohmann::json langs = nlohmann::json::array();
  for (std::string_view lang : kUiLanguages) langs.push_back(lang);
  return langs;
}

// Writes one JSON object member by member. Keys are constant ASCII names given in byte order
// by the caller; values are escaped as json_compact_text writes them.
class ObjectWriter {
 public:
  // Opens the brace at once; close() has to be called by hand, as no destructor does it.
  explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
  void close() { out_ += '}'; }

  // Writes the separator, the quoted name and the colon, then returns the output string so that
  // the caller appends exactly one value. That value may be a nested object with its own writer on
  // the same string, since the comma state belongs to each writer.
  std::string& key(std::string_view name) {
    char head[2] = {',', '"'};
    // The first member skips the comma by starting one character later: "a" then "b" give {"a":
    // and later ,"b": in the output.
    out_.append(first_ ? head + 1 : head, first_ ? 1 : 2);
    first_ = false;
    out_.append(name);
    out_.append("\":", 2);
    return out_;
  }
  void boolean(std::string_view name, bool value) { key(name) += value ? "true" : "false"; }
  void text(std::string_view name, std::string_view value) { append_json_string(key(name), value); }
  void number(std::string_view name, uint64_t value) {
    // The largest 64-bit value, 18446744073709551615, has 20 digits, and to_chars adds no
    // terminator, so the buffer always suffices and the result needs no check.
    char digits[20];
    auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    key(name).append(digits, static_cast<size_t>(end - digits));
  }
  // Doubles go through the JSON library, so their shortest form is the library's own.
  void real(std::string_view name, double value) { key(name) += finite_or_null(value).dump(); }

 private:
  std::string& out_;
  bool first_ = true;
};

// The calls follow the byte order of the keys, matching the sorted members of tab_object.
void write_tab(std::string& out, const Tab& tab, const BookmarkLookup& bookmarks) {
  UiTabFields f = tab_fields(tab, bookmarks);
  ObjectWriter w(out);
  w.boolean("back", f.back);
  w.boolean("bookmarked", f.bookmarked);
  w.boolean("forward", f.forward);
  w.text("host", f.host);
  w.number("id", f.id);
  w.boolean("loading", f.loading);
  w.boolean("newtab", f.newtab);
  w.boolean("private", f.is_private);
  w.boolean("secure", f.secure);
  w.text("title", f.title);
  w.text("url", f.url);
  w.real("zoom", f.zoom);
  w.close();
}

void write_settings(std::string& out, const Settings& s) {
  ObjectWriter w(out);
  w.text("accent", s.accent);
  w.boolean("auto_update", s.auto_update);
  w.boolean("bookmarks_bar", s.bookmarks_bar);
  w.boolean("clear_on_exit", s.clear_on_exit);
  w.text("content_lang", s.content_lang);
  w.real("default_zoom", s.default_zoom);
  w.boolean("favicons", s.favicons);
  w.text("homepage", s.homepage);
  w.boolean("https_upgrade", s.https_upgrade);
  w.boolean("onboarded", s.onboarded);
  w.text("region", s.region);
  w.boolean("restore_session", s.restore_session);
  w.text("safe_search", s.safe_search);
  w.boolean("suggestions", s.suggestions);
  w.text("theme", s.theme);
  w.text("ui_lang", s.ui_lang);
  w.close();
}

void write_bookmarks(std::string& out, const std::vector<Bookmark>& bookmarks) {
  out += '[';
  for (size_t i = 0; i < bookmarks.size(); ++i) {
    if (i > 0) out += ',';
    ObjectWriter w(out);
    w.number("added", bookmarks[i].added);
    w.text("title", bookmarks[i].title);
    w.text("url", bookmarks[i].url);
    w.close();
  }
  out += ']';
}

void write_languages(std::string& out) {
  out += '[';
  for (size_t i = 0; i < kUiLanguages.size(); ++i) {
    if (i > 0) out += ',';
    append_json_string(out, kUiLanguages[i]);
  }
  out += ']';
}

}  // namespace

nlohmann::json ui_tab_object(const Tab& tab, const std::vector<Bookmark>& bookmarks) {
  // The temporary lookup lives until the call returns. Counted as one tab, it builds a set only
  // above 4096 bookmarks.
  return tab_object(tab, BookmarkLookup(bookmarks, 1));
}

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
  const BookmarkLookup bookmarks(app.store.bookmarks, app.tabs.size());
  for (const Tab& tab : app.tabs) tabs.push_back(tab_object(tab, bookmarks));
  // The index may point past the end, as with no tabs at all (0 < 0 is false); the page then gets
  // null instead of an id.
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

std::string ui_state_text(const AppState& app) {
  std::string out;
  append_ui_state_text(out, app);
  return out;
}

void append_ui_state_text(std::string& out, const AppState& app) {
  // A rough size to avoid repeated regrowth, not a limit: 10 tabs and 100 bookmarks reserve 512 +
  // 2560 + 16000 = 19072 bytes beyond the present text.
  out.reserve(out.size() + 512 + 256 * app.tabs.size() + 160 * app.store.bookmarks.size());
  ObjectWriter w(out);
  if (app.active < app.tabs.size()) {
    w.number("active", app.tabs[app.active].id);
  } else {
    w.key("active") += "null";
  }
  w.boolean("barBookmarks", bookmarks_bar_shown(app));
  write_bookmarks(w.key("bookmarks"), app.store.bookmarks);
  w.number("closed", app.closed_tabs.size());
  w.boolean("fullscreen", app.fullscreen);
  write_languages(w.key("langs"));
  w.boolean("restartNeeded", app.restart_needed);
  write_settings(w.key("settings"), app.settings);
  w.text("t", "state");
  // This is `out` itself under another name, so the array must be closed before the writer adds
  // its next key.
  std::string& tabs = w.key("tabs");
  tabs += '[';
  const BookmarkLookup bookmarks(app.store.bookmarks, app.tabs.size());
  for (size_t i = 0; i < app.tabs.size(); ++i) {
    if (i > 0) tabs += ',';
    write_tab(tabs, app.tabs[i], bookmarks);
  }
  tabs += ']';
  // The update status is already a JSON value, so its text is spliced in whole, without quoting.
  w.key("update") += json_compact_text(app.update_state);
  w.text("version", kProgramVersion);
  w.close();
}

}  // namespace kv
