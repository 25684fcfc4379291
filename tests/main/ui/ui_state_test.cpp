/*
 * Runs the functions that describe the browser's state to its interface page and compares their
 * JSON with expected values. The fixture supplies an AppState backed by the fake platform; a test
 * adds tabs, sets fields, then reads build_ui_state for the whole state or the smaller functions
 * for one tab, the settings or the bookmarks bar. The last tests hold the directly written text to
 * the object's dump, so a change to a member has to be made in both writers. Several expectations
 * are exact strings, which makes key order and number format part of what is tested.
 */
#include "main/ui/ui_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/fake/fake_platform.h"

namespace kv {
namespace {

using nlohmann::json;
using platform::fake::FakeWebView;

// An AppState with a fake window and web-view context, to which tabs with fake web views are
// added.
class UiStateTest : public ::testing::Test {
 protected:
  // add_tab dereferences the window and the context, so both must exist before a test body runs. A
  // failed ASSERT in SetUp makes GoogleTest skip the body.
  void SetUp() override {
    auto window = platform_.create_window(platform::WindowOptions{}, platform::WindowHandlers{});
    ASSERT_TRUE(window.ok());
    app_.window = std::move(window.value());
    auto context = platform_.create_web_context(platform::WebContextOptions{});
    ASSERT_TRUE(context.ok());
    app_.web_context = std::move(context.value());
    app_.platform = &platform_;
  }

  // Callers finish with the returned reference before they add the next tab, since it points into
  // app_.tabs.
  Tab& add_tab(std::string url, std::string title = "") {
    auto view = platform_.create_web_view(*app_.window, *app_.web_context, platform::WebViewOptions{});
    EXPECT_TRUE(view.ok());
    Tab tab;
    tab.view = std::move(view.value());
    tab.url = std::move(url);
    tab.title = std::move(title);
    // Ids go on counting even after a test clears the tabs; the first tab of each test gets id 1,
    // which some expected values rely on.
    tab.id = app_.next_id++;
    app_.tabs.push_back(std::move(tab));
    return app_.tabs.back();
  }

  // The cast is unchecked: the tab must have a view made by platform_, so a bare Tab cannot be
  // passed.
  static FakeWebView& fake(Tab& tab) { return static_cast<FakeWebView&>(*tab.view); }

  // Declared before app_ and so destroyed after it, because app_ holds a pointer to it and the
  // window, context and views it created.
  platform::fake::FakePlatform platform_;
  AppState app_;
};

// Plain json sorts its keys on parsing, which would hide the order of the text. ordered_json keeps
// the keys as they were read.
std::vector<std::string> keys_in_text_order(const std::string& text) {
  std::vector<std::string> keys;
  const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text);
  for (const auto& item : parsed.items()) keys.push_back(item.key());
  return keys;
}

TEST_F(UiStateTest, WithNoTabsActiveIsNullAndTabsEmpty) {
  app_.update_state = {{"status", "idle"}};
  json state = build_ui_state(app_);
  // Reading a missing key with [] on a non-const object adds it as null, so this line alone does
  // not prove that "active" was there; the key list at the end of the test does.
  EXPECT_TRUE(state["active"].is_null());
  EXPECT_EQ(state["tabs"], json::array());
  EXPECT_EQ(state["t"], "state");
  EXPECT_EQ(state["version"], "0.1.5");
  EXPECT_EQ(state["update"], json({{"status", "idle"}}));
  EXPECT_EQ(state["closed"], 0);
  EXPECT_EQ(state["bookmarks"], json::array());
  // Arrays compare element by element, so the order of the languages counts as well.
  EXPECT_EQ(state["langs"], json({"fr", "en", "es", "de", "it", "pt", "nl", "pl", "tr", "ru", "uk",
                                  "ja", "zh", "ko", "ar"}));
  // The text lists the members in byte order.
  EXPECT_EQ(keys_in_text_order(state.dump()),
            (std::vector<std::string>{"active", "barBookmarks", "bookmarks", "closed", "fullscreen",
                                      "langs", "restartNeeded", "settings", "t", "tabs", "update",
                                      "version"}));
}

TEST_F(UiStateTest, TabObjectsFollowTheAddressAndTitleRules) {
  struct Case {
    const char* why;
    std::string url;
    std::string title;
    std::string host, shown_title, shown_url;
    bool newtab, secure;
  };
  const Case cases[] = {
      {"new-tab page hides address and title", "https://korvel.localhost/newtab.html", "Korvel",
       "korvel.localhost", "", "", true, false},
      {"new-tab page with a fragment", "https://korvel.localhost/newtab.html#x", "", "korvel.localhost",
       "", "", true, false},
      {"blank title falls back to the host", "https://www.example.test/a", "   ", "example.test",
       "example.test", "https://www.example.test/a", false, true},
      {"Unicode white space counts as blank", "https://b.test/", "\xc2\xa0\xe2\x80\x83\xe3\x80\x80",
       "b.test", "b.test", "https://b.test/", false, true},
      {"zero-width space is no white space", "https://b.test/", "\xe2\x80\x8b", "b.test",
       "\xe2\x80\x8b", "https://b.test/", false, true},
      {"a title is kept untrimmed", "https://c.test/", "  Kept  ", "c.test", "  Kept  ",
       "https://c.test/", false, true},
      {"about:blank has no host", "about:blank", "", "", "", "about:blank", false, false},
      {"empty address", "", "", "", "", "", false, false},
      {"plain http is not secure", "http://x.test/", "X", "x.test", "X", "http://x.test/", false, false},
      {"the secure test is a byte prefix", "HTTPS://x.test/", "X", "x.test", "X", "HTTPS://x.test/",
       false, false},
      {"other internal pages are shown", "https://korvel.localhost/chrome.html", "", "korvel.localhost",
       "korvel.localhost", "https://korvel.localhost/chrome.html", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Tab& tab = add_tab(c.url, c.title);
    // The empty list stands for no bookmarks. Tabs of earlier rounds stay in app_, which does no
    // harm as only this tab is passed.
    json object = ui_tab_object(tab, {});
    EXPECT_EQ(object["host"], c.host);
    EXPECT_EQ(object["title"], c.shown_title);
    EXPECT_EQ(object["url"], c.shown_url);
    EXPECT_EQ(object["newtab"], c.newtab);
    EXPECT_EQ(object["secure"], c.secure);
  }
}

// Regression: an https page whose certificate the engine refused (its error page shown) had the
// secure sign; only a document the engine loaded over TLS it accepted is secure.
TEST_F(UiStateTest, SecureOnlyWhenTheEngineAcceptedTheConnection) {
  Tab& accepted = add_tab("https://a.test/");
  EXPECT_EQ(ui_tab_object(accepted, {})["secure"], true);
  Tab& refused = add_tab("https://self-signed.test/");
  // A fake view reports an accepted connection until told otherwise, so the address alone does not
  // decide: the first tab passes with the default and this one fails with the same scheme.
  fake(refused).set_secure_connection(false);
  EXPECT_EQ(ui_tab_object(refused, {})["secure"], false);
  Tab bare;
  bare.url = "https://a.test/";
  EXPECT_EQ(ui_tab_object(bare, {})["secure"], false) << "no view, no connection";
}

TEST_F(UiStateTest, TabObjectCarriesTheTabAndItsViewInByteOrder) {
  Tab& tab = add_tab("https://a.test/x", "A");
  // The fields in the expected text that matter here are set by hand; 1.25 is exact in binary and
  // prints without a rounding tail.
  tab.loading = false;
  tab.is_private = true;
  tab.zoom = 1.25;
  fake(tab).set_can_go_back(true);
  json object = ui_tab_object(tab, {});
  EXPECT_EQ(object.dump(),
            R"({"back":true,"bookmarked":false,"forward":false,"host":"a.test","id":1,)"
            R"("loading":false,"newtab":false,"private":true,"secure":true,"title":"A",)"
            R"("url":"https://a.test/x","zoom":1.25})");
  fake(tab).set_can_go_back(false);
  fake(tab).set_can_go_forward(true);
  object = ui_tab_object(tab, {});
  EXPECT_EQ(object["back"], false);
  EXPECT_EQ(object["forward"], true);
  // A tab without a web view answers false rather than failing.
  Tab bare;
  bare.url = "https://a.test/";
  EXPECT_EQ(ui_tab_object(bare, {})["back"], false);
}

// Addresses are not normalised: a missing final slash, a capital in the host or another case in
// the path each make a different address.
TEST_F(UiStateTest, BookmarkedComparesAddressesExactly) {
  const std::vector<Bookmark> bookmarks = {{"https://a.test/", "A", 5}, {"https://b.test/P", "B", 6}};
  struct Case {
    const char* url;
    bool bookmarked;
  };
  const Case cases[] = {
      {"https://a.test/", true},   {"https://a.test", false},  {"https://A.test/", false},
      {"https://b.test/P", true},  {"https://b.test/p", false}, {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Tab& tab = add_tab(c.url);
    EXPECT_EQ(ui_tab_object(tab, bookmarks)["bookmarked"], c.bookmarked);
  }
}

// JSON has no NaN or infinity. The library would keep such a value as a number and write null only
// when dumping, so the is_null checks require the conversion in the object itself.
TEST_F(UiStateTest, NonFiniteZoomsAreNull) {
  const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity()};
  for (double value : values) {
    SCOPED_TRACE(value);
    Tab& tab = add_tab("https://a.test/");
    tab.zoom = value;
    app_.settings.default_zoom = value;
    json state = build_ui_state(app_);
    // Each round adds a tab, so the one with this round's zoom is the last.
    EXPECT_TRUE(state["tabs"].back()["zoom"].is_null());
    EXPECT_TRUE(state["settings"]["default_zoom"].is_null());
    EXPECT_NE(state.dump().find(R"("default_zoom":null)"), std::string::npos);
  }
  app_.settings.default_zoom = 1.0;
  // A whole number must keep its fraction: 1.0 is written as 1.0, not 1.
  EXPECT_NE(build_ui_state(app_).dump().find(R"("default_zoom":1.0)"), std::string::npos);
}

// Five fields are set; the other eleven show the defaults of Settings, so changing a default or
// adding a key fails here.
TEST_F(UiStateTest, SettingsObjectHasTheSixteenKeysInByteOrder) {
  Settings settings;
  settings.theme = "light";
  settings.ui_lang = "pt-BR";
  settings.homepage = "https://home.test/";
  settings.default_zoom = 1.5;
  settings.onboarded = true;
  EXPECT_EQ(ui_settings_object(settings).dump(),
            R"({"accent":"korvel","auto_update":true,"bookmarks_bar":true,"clear_on_exit":false,)"
            R"("content_lang":"","default_zoom":1.5,"favicons":true,"homepage":"https://home.test/",)"
            R"("https_upgrade":true,"onboarded":true,"region":"wt-wt","restore_session":true,)"
            R"("safe_search":"moderate","suggestions":true,"theme":"light","ui_lang":"pt-BR"})");
}

TEST_F(UiStateTest, BookmarksBarNeedsTheSettingABookmarkAndNoFullScreen) {
  struct Case {
    bool fullscreen, setting;
    int bookmarks;
    bool shown;
  };
  const Case cases[] = {
      {false, true, 1, true}, {false, true, 0, false}, {false, false, 3, false},
      {true, true, 3, false}, {false, true, 1000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fullscreen << c.setting << c.bookmarks);
    app_.fullscreen = c.fullscreen;
    app_.settings.bookmarks_bar = c.setting;
    // The copies are identical, and the size check below expects them all: duplicates are not
    // merged.
    app_.store.bookmarks.assign(c.bookmarks, Bookmark{"https://a.test/", "A", 1});
    EXPECT_EQ(bookmarks_bar_shown(app_), c.shown);
    json state = build_ui_state(app_);
    EXPECT_EQ(state["barBookmarks"], c.shown);
    EXPECT_EQ(state["fullscreen"], c.fullscreen);
    // The list is sent in full even while the bar is hidden.
    EXPECT_EQ(state["bookmarks"].size(), static_cast<size_t>(c.bookmarks));
  }
}

TEST_F(UiStateTest, StateReflectsTabsBookmarksAndFlags) {
  add_tab("https://a.test/", "A");
  add_tab("https://b.test/", "B");
  add_tab("https://c.test/", "C");
  app_.active = 1;
  app_.store.bookmarks = {{"https://b.test/", "B <b>", 1700000000}, {"https://z.test/", "", 3}};
  // The page gets only the number of closed tabs, here 2, not their addresses.
  app_.closed_tabs = {"https://x.test/", "https://y.test/"};
  app_.restart_needed = true;
  app_.update_state = {{"status", "ready"}, {"version", "0.2.0"}};

  json state = build_ui_state(app_);
  EXPECT_EQ(state["active"], 2);  // the id of the tab at index 1
  ASSERT_EQ(state["tabs"].size(), 3u);
  EXPECT_EQ(state["tabs"][0]["id"], 1);
  EXPECT_EQ(state["tabs"][2]["title"], "C");
  EXPECT_EQ(state["tabs"][1]["bookmarked"], true);
  // An empty bookmark title stays empty, unlike a tab's, which falls back to the host. The < and >
  // are not escaped.
  EXPECT_EQ(state["bookmarks"].dump(),
            R"([{"added":1700000000,"title":"B <b>","url":"https://b.test/"},)"
            R"({"added":3,"title":"","url":"https://z.test/"}])");
  EXPECT_EQ(state["closed"], 2);
  EXPECT_EQ(state["restartNeeded"], true);
  EXPECT_EQ(state["update"], app_.update_state);

  // An active index past the end designates no tab.
  app_.active = 3;
  // With three tabs, 3 is the first index that is out of range.
  EXPECT_TRUE(build_ui_state(app_)["active"].is_null());
}

// The state text is written directly for speed; it must stay the same bytes as the library's
// text of the state object, on the small-profile and the large-profile paths alike.
TEST_F(UiStateTest, StateTextEqualsTheObjectText) {
  struct Case {
    const char* why;
    int tabs;
    int bookmarks;
  };
  // The counts decide which path the writer takes; the last case is meant for the hashed bookmark
  // lookup.
  const Case cases[] = {
      {"empty profile", 0, 0}, {"few tabs and bookmarks", 3, 4}, {"many of both", 120, 1200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    app_.tabs.clear();
    app_.store.bookmarks.clear();
    for (int i = 0; i < c.bookmarks; ++i) {
      std::string n = std::to_string(i);
      app_.store.bookmarks.push_back({"https://b" + n + ".test/", "Title \"" + n + "\" \xe2\x80\x94", 10u + i});
    }
    for (int i = 0; i < c.tabs; ++i) {
      std::string n = std::to_string(i);
      // Even tabs reuse the address of bookmark i, odd ones have an unbookmarked address with a
      // control byte that must be escaped. Every third title is blank and takes the host fallback;
      // the others hold a backslash and a line feed.
      Tab& tab = add_tab(i % 2 == 0 ? "https://b" + n + ".test/" : "http://t" + n + ".test/\x01",
                         i % 3 == 0 ? "  " : "T\\" + n + "\n");
      // Every fourth zoom is NaN and must come out as null; tab 1 gets 1 + 1/8 = 1.125.
      tab.zoom = i % 4 == 0 ? std::nan("") : 1.0 + i / 8.0;
      fake(tab).set_can_go_back(i % 2 == 1);
    }
    app_.active = c.tabs / 2;
    app_.settings.homepage = "https://home.test/?a=\"b\"";
    app_.update_state = {{"status", "available"}, {"notes", "line\nline"}, {"size", 12.5}};
    const std::string text = ui_state_text(app_);
    // A plain comparison under EXPECT_TRUE keeps a failure from printing both long texts.
    EXPECT_TRUE(text == build_ui_state(app_).dump());
    // Appending must leave what the string already holds.
    std::string appended = "x(";
    append_ui_state_text(appended, app_);
    EXPECT_TRUE(appended == "x(" + text);
  }
  // Every other tab shows a bookmarked address, on the hashed path as well.
  json state = json::parse(ui_state_text(app_));
  // app_ still holds the last case, 120 tabs and 1200 bookmarks, so even tabs such as 0 and 118
  // match a bookmark.
  EXPECT_EQ(state["tabs"][0]["bookmarked"], true);
  EXPECT_EQ(state["tabs"][1]["bookmarked"], false);
  EXPECT_EQ(state["tabs"][118]["bookmarked"], true);
}

// The library's dump throws on invalid UTF-8 by default, which would cost the page the whole
// state. Only the bad text is emptied: the title does not fall back to the host, and the bookmark
// keeps its "ok".
TEST_F(UiStateTest, StateTextWritesInvalidUtf8TextsAsEmpty) {
  Tab& tab = add_tab("https://a.test/", std::string("bad \xff title"));
  (void)tab;
  app_.store.bookmarks = {{std::string("https://a.test/\xc3"), "ok", 1}};
  json state = json::parse(ui_state_text(app_));
  EXPECT_EQ(state["tabs"][0]["title"], "");
  EXPECT_EQ(state["bookmarks"][0]["url"], "");
  EXPECT_EQ(state["bookmarks"][0]["title"], "ok");
}

}  // namespace
}  // namespace kv
