// Tab operations: insertion, closing and the reopen stack, zoom steps, the window title and the
// browser arguments.
#include <gtest/gtest.h>

#include "../fake_browser.h"
#include "main/app/internal_urls.h"
#include "main/tabs/tabs.h"
#include "main/loop/user_event_handler.h"

namespace kv::testing {
namespace {

// These tests start a fake browser, usually after writing a session or settings for it to load,
// call tab functions on the returned state, then compare that state with what the fake views and
// window recorded. Anything written for startup has to come before started(), while edits to the
// state come after it. Tabs and views share an index, so view(1) belongs to tabs[1]. Table-driven
// tests that start a browser build a new one for each row, so no row inherits tabs, a closed stack
// or parked views from the row before.
class Tabs : public ::testing::Test {
 protected:
  // Starts with these tabs, the one at `active` active.
  AppState& start_with(std::vector<std::string> urls, uint64_t active) {
    // The session has to be on disk before started() runs, because that is where the tabs and the
    // active index come from.
    browser_.write_session(std::move(urls), active);
    return browser_.started();
  }
  FakeBrowser browser_;
};

TEST_F(Tabs, NewTabsGoRightAfterTheActiveOne) {
  struct Case {
    const char* name;
    std::size_t active;
    TabActivation activation;
    std::vector<std::string> expect;
    std::size_t expect_active;
  };
  // A new tab lands at active + 1. With the first of three tabs active it takes index 1, and only
  // Activate moves the active index there. With the last tab active it takes index 3, the end of
  // the list.
  const Case cases[] = {
      {"foreground after the first", 0, TabActivation::Activate,
       {"https://a.test/", "https://n.test/", "https://b.test/", "https://c.test/"}, 1},
      {"background leaves active as it is", 0, TabActivation::Background,
       {"https://a.test/", "https://n.test/", "https://b.test/", "https://c.test/"}, 0},
      {"background before the active shifts it", 2, TabActivation::Background,
       {"https://a.test/", "https://b.test/", "https://c.test/", "https://n.test/"}, 2},
      {"after the last", 2, TabActivation::Activate,
       {"https://a.test/", "https://b.test/", "https://c.test/", "https://n.test/"}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBrowser browser;
    browser.write_session({"https://a.test/", "https://b.test/", "https://c.test/"}, c.active);
    AppState& state = browser.started();
    ASSERT_TRUE(create_tab(state, "https://n.test/", TabPrivacy::Normal, c.activation).ok());
    EXPECT_EQ(browser.tab_urls(), c.expect);
    EXPECT_EQ(state.active, c.expect_active);
  }
}

TEST_F(Tabs, FirstTabIsActiveEvenInTheBackground) {
  AppState& state = browser_.started();
  state.tabs.clear();
  // A stale index with no tabs behind it. Creation must overwrite it with 0, although Background
  // otherwise leaves the active index alone, or it would point past the only tab.
  state.active = 5;
  ASSERT_TRUE(create_tab(state, std::nullopt, TabPrivacy::Normal, TabActivation::Background).ok());
  EXPECT_EQ(state.active, 0u);
  EXPECT_EQ(state.tabs[0].url, newtab_page_url());
}

TEST_F(Tabs, TabWebViewIsBuiltHiddenWithTheSettings) {
  Settings settings;
  settings.theme = "light";
  settings.default_zoom = 1.5;
  browser_.write_settings(settings);
  AppState& state = browser_.started();
  ASSERT_TRUE(create_tab(state, "https://p.test/", TabPrivacy::Private, TabActivation::Background).ok());
  // The session's single tab keeps index 0, so the new background tab and its view are at 1.
  auto& view = browser_.view(1);
  EXPECT_EQ(view.options().initial_url, "https://p.test/");
  EXPECT_TRUE(view.options().private_mode);
  EXPECT_FALSE(view.options().visible);
  // The view starts below the 88-pixel bar and takes the rest of the window: 88 + 732 = 820, the
  // height a full-screen page gets.
  EXPECT_EQ(view.options().bounds, (platform::Rect{0, 88, 1280, 732}));
  EXPECT_EQ(view.options().background, (platform::Rgba{246, 246, 250, 255}));
  EXPECT_EQ(view.options().color_scheme, platform::ThemePreference::Light);
  // Zoom is held twice, in the engine's view and in the tab's state, and the default has to reach
  // both or later steps would start from a value the page does not show.
  EXPECT_EQ(view.zoom(), 1.5);
  EXPECT_EQ(state.tabs[1].zoom, 1.5);
  EXPECT_TRUE(state.tabs[1].loading);
  EXPECT_TRUE(state.tabs[1].title.empty());
  EXPECT_EQ(view.request("https://korvel.localhost/nothing-here").status, 404) << "tabs reach the pages server";
}

TEST_F(Tabs, HomePageSettingIsResolvedLikeTypedInput) {
  Settings settings;
  settings.homepage = "example.org";
  browser_.write_settings(settings);
  AppState& state = browser_.started();
  // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
  // rest of the resolved address open.
  EXPECT_EQ(state.tabs[0].url.rfind("https://example.org", 0), 0u) << state.tabs[0].url;
}

TEST_F(Tabs, ClosingMovesTheActiveTabAsTheStripSlides) {
  struct Case {
    const char* name;
    std::size_t active;
    std::size_t close;
    std::vector<std::string> expect;
    std::size_t expect_active;
  };
  // Closing left of the active tab lowers the index by one, so 2 becomes 1 and still means c.test.
  // Closing the active tab keeps the index, and the next tab slides into it. If there is no next
  // tab, the index drops to the new last one.
  const Case cases[] = {
      {"left of the active keeps the same tab", 2, 0, {"https://b.test/", "https://c.test/"}, 1},
      {"the active one activates the next", 1, 1, {"https://a.test/", "https://c.test/"}, 1},
      {"the active last activates its left neighbour", 2, 2, {"https://a.test/", "https://b.test/"}, 1},
      {"right of the active changes nothing", 0, 2, {"https://a.test/", "https://b.test/"}, 0},
      {"an index past the end changes nothing", 1, 3, {"https://a.test/", "https://b.test/", "https://c.test/"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBrowser browser;
    browser.write_session({"https://a.test/", "https://b.test/", "https://c.test/"}, c.active);
    AppState& state = browser.started();
    close_tab(state, c.close);
    EXPECT_EQ(browser.tab_urls(), c.expect);
    EXPECT_EQ(state.active, c.expect_active);
    // A correct index is not enough: the view of the tab that became active must also be shown, or
    // the window would have no page in it.
    EXPECT_TRUE(browser.view(state.active).visible());
  }
}

TEST_F(Tabs, ClosedWebViewIsParkedBlankAndDestroyedOnTheTick) {
  AppState& state = start_with({"https://a.test/", "https://b.test/"}, 0);
  // The pointer is taken before the close, while the tab still has an index. It stays valid while
  // the view is parked and must not be used after the tick, which destroys the view.
  auto* view = &browser_.view(1);
  close_tab(state, 1);
  ASSERT_EQ(state.parked_tabs.size(), 1u);
  EXPECT_FALSE(view->visible());
  EXPECT_EQ(view->navigations().back(), "about:blank");
  // Three views are the UI page and the two tabs. The count falls to two only once the tick has
  // been handled.
  EXPECT_EQ(browser_.platform.views().size(), 3u) << "not destroyed inside the close";
  handle_user_event(state, DeferredTick{});
  EXPECT_TRUE(state.parked_tabs.empty());
  EXPECT_EQ(browser_.platform.views().size(), 2u);
}

TEST_F(Tabs, ClosingTheOnlyTabOpensTheHomePage) {
  struct Case {
    const char* name;
    std::string url;
    bool is_private;
    std::size_t expect_stack;
  };
  // The list never ends up empty, so each row expects one replacement tab, and the rows differ in
  // whether the old address can be reopened. The "#x" row shows that a fragment does not stop an
  // address from counting as the new-tab page.
  const Case cases[] = {
      {"an ordinary page goes on the stack", "https://a.test/", false, 1},
      {"the new-tab page does not", "https://korvel.localhost/newtab.html#x", false, 0},
      {"a private tab does not", "https://a.test/", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBrowser browser;
    AppState& state = browser.started({c.url});
    state.tabs[0].is_private = c.is_private;
    close_tab(state, 0);
    ASSERT_EQ(state.tabs.size(), 1u);
    EXPECT_EQ(state.tabs[0].url, newtab_page_url());
    EXPECT_EQ(state.active, 0u);
    EXPECT_EQ(state.closed_tabs.size(), c.expect_stack);
  }
}

TEST_F(Tabs, ReopenStackKeepsTheTwentyFiveMostRecent) {
  AppState& state = browser_.started();
  // Each tab is activated so that the next one goes after it, giving s0 to s29 at indexes 1 to 30.
  // Background tabs would all be inserted at index 1 and end up in reverse order.
  for (int i = 0; i < 30; ++i) {
    ASSERT_TRUE(create_tab(state, "https://s" + std::to_string(i) + ".test/", TabPrivacy::Normal,
                           TabActivation::Activate)
                    .ok());
  }
  // Index 1 is always the oldest remaining numbered tab, since the rest slide left. The closes
  // therefore run from s0 to s29, and the limit of 25 drops the first five, leaving s5 at the
  // front and s29 at the back.
  for (int i = 0; i < 30; ++i) close_tab(state, 1);
  ASSERT_EQ(state.closed_tabs.size(), 25u);
  EXPECT_EQ(state.closed_tabs.front(), "https://s5.test/");
  EXPECT_EQ(state.closed_tabs.back(), "https://s29.test/");
}

TEST(ZoomSteps, StepAndClamp) {
  struct Case {
    double zoom;
    int32_t dir;
    double expect;
  };
  // A step goes to the nearest listed level strictly beyond the current zoom, so 1.05 goes up to
  // 1.1 or down to 1. At the ends it stays put, and values outside the range come back to its
  // edge: 0.1 goes up to 0.3 and 9 goes down to 3.
  const Case cases[] = {
      {3, 1, 3},     {0.3, -1, 0.3}, {1.05, 1, 1.1}, {1.05, -1, 1},  {0.995, 1, 1},
      {1, 1, 1.1},   {1, -1, 0.9},   {1.0005, 1, 1.1}, {0.9995, -1, 0.9}, {0.1, 1, 0.3},
      {9, -1, 3},    {0.67, 1, 0.75}, {2.5, -1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.zoom << " dir " << c.dir);
    EXPECT_DOUBLE_EQ(next_zoom_step(c.zoom, c.dir), c.expect);
  }
}

TEST_F(Tabs, ZoomActiveTabSetsTheViewAndResetGoesToTheSetting) {
  Settings settings;
  // 1.2 lies between two steps, so a reset that rounded to a step could not pass for one that
  // restores the setting.
  settings.default_zoom = 1.2;
  browser_.write_settings(settings);
  AppState& state = browser_.started({"https://a.test/"});
  zoom_active_tab(state, 1);
  EXPECT_DOUBLE_EQ(state.tabs[0].zoom, 1.25);
  EXPECT_DOUBLE_EQ(browser_.view(0).zoom(), 1.25);
  // Direction 0 means reset.
  zoom_active_tab(state, 0);
  EXPECT_DOUBLE_EQ(state.tabs[0].zoom, 1.2) << "reset is the setting itself, not a step";
  state.tabs.clear();
  zoom_active_tab(state, 1);  // without an active tab nothing happens
}

TEST_F(Tabs, WindowTitle) {
  struct Case {
    const char* name;
    std::string url;
    std::string title;
    const char* expect;
  };
  const Case cases[] = {
      {"the title", "https://a.test/", "Hello", "Hello \u00B7 Korvel Browser"},
      {"blank title: host without www", "https://www.example.org/a", "   ", "example.org \u00B7 Korvel Browser"},
      {"Unicode blanks count as blank", "https://www.example.org/a", "\u3000\u00A0", "example.org \u00B7 Korvel Browser"},
      {"the new-tab page", "https://korvel.localhost/newtab.html", "New tab", "Korvel Browser"},
      {"no title and no host", "about:blank", "", "Korvel Browser"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBrowser browser;
    AppState& state = browser.started({"https://a.test/"});
    // Address and title are set directly in the state, so the window can learn of them only
    // through update_window_title.
    state.tabs[0].url = c.url;
    state.tabs[0].title = c.title;
    update_window_title(state);
    EXPECT_EQ(browser.platform.window()->title(), c.expect);
  }
  AppState& state = browser_.started();
  state.tabs.clear();
  EXPECT_EQ(window_title_text(state), "Korvel Browser");
}

TEST_F(Tabs, BookmarkToggleRestoresTheListAndWritesTwice) {
  AppState& state = browser_.started({"https://www.example.org/page"});
  state.tabs[0].title = "  A page  ";
  const std::string file = browser_.folder.path() + "/bookmarks.json";
  toggle_bookmark_active(state);
  ASSERT_EQ(state.store.bookmarks.size(), 1u);
  EXPECT_EQ(state.store.bookmarks[0].title, "A page");
  EXPECT_EQ(state.store.bookmarks[0].added, 1700000000u);
  EXPECT_TRUE(std::filesystem::exists(file));
  // The first bookmark brings in a bar of 34 pixels, moving the page from 88 to 122. Removing the
  // last bookmark moves it back.
  EXPECT_EQ(browser_.view(0).bounds().y, 122) << "the bookmarks bar appears";
  // Without this removal the file from the first toggle would still be there, and the later check
  // would pass even if the second toggle wrote nothing.
  std::filesystem::remove(file);
  toggle_bookmark_active(state);
  EXPECT_TRUE(state.store.bookmarks.empty());
  EXPECT_TRUE(std::filesystem::exists(file)) << "written again";
  EXPECT_EQ(browser_.view(0).bounds().y, 88);

  state.tabs[0].title = "";
  toggle_bookmark_active(state);
  EXPECT_EQ(state.store.bookmarks.at(0).title, "example.org") << "an empty title gives the host";
  // The list is emptied by hand so that the next toggle would have to add an entry. With the old
  // one still present, a toggle that ignored privacy would remove it and also leave the list
  // empty.
  state.store.bookmarks.clear();
  state.tabs[0].is_private = true;
  toggle_bookmark_active(state);
  EXPECT_TRUE(state.store.bookmarks.empty()) << "private tabs are never bookmarked";
}

TEST_F(Tabs, FullScreenToggleHidesTheBar) {
  AppState& state = browser_.started({"https://a.test/"});
  toggle_fullscreen(state);
  EXPECT_TRUE(browser_.platform.window()->fullscreen());
  // The page takes over the bar's 88 pixels as well, so it starts at 0 and gets the full 820.
  EXPECT_EQ(browser_.view(0).bounds(), (platform::Rect{0, 0, 1280, 820}));
  EXPECT_FALSE(browser_.ui_view().visible());
  toggle_fullscreen(state);
  EXPECT_FALSE(browser_.platform.window()->fullscreen());
  EXPECT_TRUE(browser_.ui_view().visible());
}

// The engine's arguments, and the languages it then gives pages (the system locale's "ja-JP"
// only when the settings name none).
TEST(BrowserArguments, FromTheLanguageSettings) {
  struct Case {
    const char* content_lang;
    const char* ui_lang;
    const char* expect;
    std::vector<std::string> pages;
  };
  // The content language leads, or the UI language if that is empty. A regional tag adds its base
  // at 0.9, and "en" follows at 0.8 unless it is already listed, so en-GB yields just en-GB and
  // en. Only the UI language produces --lang.
  const Case cases[] = {
      {"fr-FR", "fr", "--disable-features=msWebOOUI,msPdfOOUI --accept-lang=fr-FR,fr;q=0.9,en;q=0.8 --lang=fr",
       {"fr-FR", "fr", "en"}},
      {"en", "", "--disable-features=msWebOOUI,msPdfOOUI --accept-lang=en", {"en"}},
      {"", "", "--disable-features=msWebOOUI,msPdfOOUI", {"ja-JP"}},
      {"pt-BR", "", "--disable-features=msWebOOUI,msPdfOOUI --accept-lang=pt-BR,pt;q=0.9,en;q=0.8",
       {"pt-BR", "pt", "en"}},
      {"en-GB", "", "--disable-features=msWebOOUI,msPdfOOUI --accept-lang=en-GB,en;q=0.9", {"en-GB", "en"}},
      {"", "de", "--disable-features=msWebOOUI,msPdfOOUI --accept-lang=de,en;q=0.8 --lang=de", {"de", "en"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.content_lang) + "/" + c.ui_lang);
    Settings settings;
    settings.content_lang = c.content_lang;
    settings.ui_lang = c.ui_lang;
    EXPECT_EQ(browser_arguments(settings), c.expect);
    // Pages see the same languages in the same order as --accept-lang, without the weights.
    EXPECT_EQ(page_languages(settings, "ja-JP"), c.pages);
  }
  // In the C locale, with no language set, the engine names none.
  EXPECT_TRUE(page_languages(Settings{}, "").empty());
}

}  // namespace
}  // namespace kv::testing
