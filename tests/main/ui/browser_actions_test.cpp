// The named browser actions over the in-memory platform: tab selection and its number parser,
// wrap-around, the reopen stack, the engine's own back/forward/stop, full screen and the
// bookmarks bar; the stored shortcut table and the page hook that carries it; and the rule that
// content tabs post actions only from the page hook's isolated world.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "../fake_browser.h"
#include "main/pages/asset_server.h"
#include "main/ui/browser_actions.h"
#include "main/app/internal_urls.h"
#include "main/tabs/tabs.h"
#include "main/loop/user_event_handler.h"
#include "webauthn/passkey_bridge_script.h"

namespace kv::testing {
namespace {

using nlohmann::json;

std::vector<std::string> numbered_tabs(int count) {
  std::vector<std::string> urls;
  for (int i = 1; i <= count; ++i) urls.push_back("https://t" + std::to_string(i) + ".test/");
  return urls;
}

TEST(BrowserActions, TabSelection) {
  struct Case {
    const char* action;
    std::size_t tabs;
    std::size_t active;
    std::size_t expect;
  };
  const Case cases[] = {
      {"tab1", 12, 5, 0},
      {"tab8", 12, 0, 7},
      {"tab9", 12, 0, 8},  // tab9 is the ninth tab, not the last
      {"tabLast", 12, 0, 11},
      {"tab12", 12, 0, 11},
      {"tab13", 12, 4, 4},  // not below the number of tabs
      {"tab0", 12, 4, 0},
      {"tab+3", 12, 0, 2},
      {"tab007", 12, 0, 6},
      {"tab", 12, 4, 4},
      {"tab+", 12, 4, 4},
      {"tab-1", 12, 4, 4},
      {"tab++1", 12, 4, 4},
      {"tabX", 12, 4, 4},
      {"tab1 ", 12, 4, 4},
      {"Tab1", 12, 4, 4},
      {"tab18446744073709551616", 12, 4, 4},  // too large for 64 bits
      {"tab18446744073709551615", 12, 4, 4},  // fits, but no such tab
      {"nextTab", 12, 11, 0},                 // wraps to the first
      {"prevTab", 12, 0, 11},                 // wraps to the last
      {"nextTab", 12, 3, 4},
      {"prevTab", 12, 3, 2},
      {"nextTab", 1, 0, 0},
      {"prevTab", 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " with " + std::to_string(c.tabs) + " tabs from " +
                 std::to_string(c.active));
    FakeBrowser browser;
    browser.write_session(numbered_tabs(static_cast<int>(c.tabs)), c.active);
    AppState& state = browser.started();
    browser.make_ui_ready();
    ASSERT_EQ(state.active, c.active);
    const std::size_t messages = browser.ui_messages();
    run_action(state, c.action);
    EXPECT_EQ(state.active, c.expect);
    if (c.expect == c.active) {
      EXPECT_EQ(browser.ui_messages(), messages) << "selecting the same tab does nothing";
    } else {
      EXPECT_GT(browser.ui_messages(), messages);
      EXPECT_TRUE(browser.view(c.expect).visible());
      EXPECT_FALSE(browser.view(c.active).visible());
    }
  }
}

TEST(BrowserActions, ActionsThatNeedATabDoNothingWithoutOne) {
  FakeBrowser browser;
  AppState& state = browser.started();
  browser.make_ui_ready();
  state.tabs.clear();
  for (const char* action : {"nextTab", "prevTab", "tabLast", "tab1", "closeTab", "back", "reload",
                             "zoomIn", "bookmark", "devtools", "home", "print", "unknown", ""}) {
    SCOPED_TRACE(action);
    run_action(state, action);
    EXPECT_TRUE(state.tabs.empty());
  }
}

TEST(BrowserActions, ReopenTakesTheNewestAddressAndNeverAPrivateTab) {
  FakeBrowser browser;
  browser.write_session({"https://a.test/", "https://b.test/"}, 1);
  AppState& state = browser.started();
  state.closed_tabs.clear();

  run_action(state, "reopen");
  EXPECT_EQ(state.tabs.size(), 2u) << "an empty stack opens nothing";

  ASSERT_TRUE(create_tab(state, "https://private.test/", TabPrivacy::Private, TabActivation::Activate).ok());
  run_action(state, "closeTab");
  EXPECT_TRUE(state.closed_tabs.empty());
  run_action(state, "reopen");
  EXPECT_EQ(browser.tab_urls(), (std::vector<std::string>{"https://a.test/", "https://b.test/"}));

  state.active = 0;
  run_action(state, "closeTab");
  run_action(state, "closeTab");  // the last tab: a home-page tab takes its place
  EXPECT_EQ(state.closed_tabs, (std::vector<std::string>{"https://a.test/", "https://b.test/"}));
  run_action(state, "reopen");
  EXPECT_EQ(state.tabs.at(state.active).url, "https://b.test/");
  EXPECT_FALSE(state.tabs.at(state.active).is_private);
  EXPECT_EQ(state.closed_tabs, std::vector<std::string>{"https://a.test/"});

  // A failed creation drops the address; it is not put back.
  browser.platform.fail_all_web_views("no engine");
  run_action(state, "reopen");
  EXPECT_TRUE(state.closed_tabs.empty());
}

TEST(BrowserActions, NewTabsFromActions) {
  FakeBrowser browser;
  Settings settings;
  settings.homepage = "https://home.test/";
  browser.write_settings(settings);
  browser.write_session({"https://a.test/"}, 0);
  AppState& state = browser.started();

  run_action(state, "newTab");
  EXPECT_EQ(state.tabs.at(state.active).url, "https://home.test/");
  run_action(state, "newPrivate");
  EXPECT_EQ(state.tabs.at(state.active).url, newtab_page_url()) << "never the home page";
  EXPECT_TRUE(state.tabs.at(state.active).is_private);
  EXPECT_TRUE(browser.view(state.active).options().private_mode);

  // After a failed creation the tabs stay as they were.
  browser.platform.fail_all_web_views("no engine");
  run_action(state, "newTab");
  EXPECT_EQ(state.tabs.size(), 3u);
}

TEST(BrowserActions, ActiveTabActionsUseTheEngine) {
  struct Case {
    const char* action;
    const char* expect_call;  // the last call on the active view
  };
  // Back, forward and stop are the engine's own calls, so a page that replaces history.back()
  // cannot disable them.
  const Case cases[] = {
      {"back", "go_back"},
      {"forward", "go_forward"},
      {"stop", "stop"},
      {"reload", "reload"},
      {"hardReload", "run_script location.reload()"},
      {"print", "run_script window.print()"},
      {"devtools", "open_devtools"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    FakeBrowser browser;
    browser.write_session({"https://a.test/", "https://b.test/"}, 1);
    AppState& state = browser.started();
    const auto background_calls = browser.view(0).calls();
    run_action(state, c.action);
    ASSERT_FALSE(browser.view(1).calls().empty());
    EXPECT_EQ(browser.view(1).calls().back(), c.expect_call);
    EXPECT_EQ(browser.view(0).calls(), background_calls) << "only the active tab";
  }
}

TEST(BrowserActions, ZoomActions) {
  FakeBrowser browser;
  Settings settings;
  settings.default_zoom = 1.25;
  browser.write_settings(settings);
  browser.write_session({"https://a.test/"}, 0);
  AppState& state = browser.started();
  run_action(state, "zoomIn");
  EXPECT_DOUBLE_EQ(state.tabs[0].zoom, 1.5);
  run_action(state, "zoomOut");
  run_action(state, "zoomOut");
  EXPECT_DOUBLE_EQ(state.tabs[0].zoom, 1.1);
  run_action(state, "zoomReset");
  EXPECT_DOUBLE_EQ(state.tabs[0].zoom, 1.25) << "the default zoom, not a step";
  EXPECT_DOUBLE_EQ(browser.view(0).zoom(), 1.25);
}

TEST(BrowserActions, FullScreenAndTheBookmarksBarChangeTheLayout) {
  FakeBrowser browser;
  browser.write_session({"https://a.test/"}, 0);
  AppState& state = browser.started();
  state.store.bookmarks.push_back(Bookmark{"https://a.test/", "A", 1});
  state.settings.bookmarks_bar = false;

  run_action(state, "bookmarksBar");
  EXPECT_TRUE(state.settings.bookmarks_bar);
  EXPECT_EQ(browser.view(0).bounds().y, 122);
  EXPECT_TRUE(load_settings(browser.folder.path()).bookmarks_bar) << "settings.json written";

  run_action(state, "fullscreen");
  EXPECT_TRUE(state.fullscreen);
  EXPECT_TRUE(browser.platform.window()->fullscreen());
  EXPECT_EQ(browser.view(0).bounds().y, 0);
  EXPECT_FALSE(browser.ui_view().visible()) << "no bar in full screen";

  run_action(state, "fullscreen");
  run_action(state, "bookmarksBar");
  EXPECT_FALSE(state.fullscreen);
  EXPECT_FALSE(browser.platform.window()->fullscreen());
  EXPECT_EQ(browser.view(0).bounds().y, 88);
  EXPECT_FALSE(load_settings(browser.folder.path()).bookmarks_bar);
}

// Full screen hides the bar of the UI page: the keyboard must not stay behind in it (F11 could
// not leave full screen), unless a panel keeps the page on screen.
TEST(BrowserActions, FullScreenGivesTheKeyboardToThePageWhenTheBarGoes) {
  struct Case {
    const char* name;
    bool already_fullscreen;
    OverlayMode overlay;
    int tab_focus;  // focus calls on the active tab
  };
  const Case cases[] = {
      {"entering", false, OverlayMode::None, 1},
      {"leaving", true, OverlayMode::None, 0},
      {"entering with a panel open", false, OverlayMode::Drawer, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBrowser browser;
    browser.write_session({"https://a.test/"}, 0);
    AppState& state = browser.started();
    state.fullscreen = c.already_fullscreen;
    state.overlay = c.overlay;
    const int focus = browser.view(0).focus_count();
    run_action(state, "fullscreen");
    EXPECT_EQ(state.fullscreen, !c.already_fullscreen);
    EXPECT_EQ(browser.view(0).focus_count(), focus + c.tab_focus);
  }
}

TEST(BrowserActions, PageSideActionsReachTheUiPage) {
  struct Case {
    const char* action;
    bool focuses_ui;
  };
  const Case cases[] = {
      {"find", true},     {"menu", true},      {"history", true},      {"downloads", true},
      {"bookmarks", true}, {"settings", true}, {"focusOmnibox", true}, {"escape", false},
      {"findNext", false}, {"findPrev", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    FakeBrowser browser;
    browser.write_session({"https://a.test/"}, 0);
    AppState& state = browser.started();
    browser.make_ui_ready();
    const int focus = browser.ui_view().focus_count();
    const std::size_t scripts = browser.ui_view().scripts().size();
    run_action(state, c.action);
    ASSERT_EQ(browser.ui_view().scripts().size(), scripts + 1);
    EXPECT_EQ(browser.ui_view().scripts().back(),
              "window.kv&&kv.recv({\"a\":\"" + std::string(c.action) + "\",\"t\":\"action\"})");
    EXPECT_EQ(browser.ui_view().focus_count(), focus + (c.focuses_ui ? 1 : 0));
  }
}

// The table every chord comes from, exactly as stored (50 chords, 37 actions, 861 bytes).
constexpr std::string_view kExpectedShortcutTable =
    R"({"c:t":"newTab","cs:n":"newPrivate","c:w":"closeTab","c:f4":"closeTab","cs:t":"reopen",)"
    R"("c:l":"focusOmnibox","a:d":"focusOmnibox","f6":"focusOmnibox","c:k":"focusOmnibox",)"
    R"("c:e":"focusOmnibox","c:r":"reload","f5":"reload","cs:r":"hardReload","c:f5":"hardReload",)"
    R"("c:tab":"nextTab","cs:tab":"prevTab","c:pagedown":"nextTab","c:pageup":"prevTab",)"
    R"("c:1":"tab1","c:2":"tab2","c:3":"tab3","c:4":"tab4","c:5":"tab5","c:6":"tab6",)"
    R"("c:7":"tab7","c:8":"tab8","c:9":"tabLast","c:d":"bookmark","c:h":"history",)"
    R"("c:j":"downloads","cs:o":"bookmarks","cs:b":"bookmarksBar","c:f":"find","f3":"findNext",)"
    R"("s:f3":"findPrev","c:p":"print","f11":"fullscreen","f12":"devtools","cs:i":"devtools",)"
    R"("c:,":"settings","a:arrowleft":"back","a:arrowright":"forward","a:home":"home",)"
    R"("c:=":"zoomIn","c:+":"zoomIn","cs:+":"zoomIn","cs:=":"zoomIn","c:-":"zoomOut",)"
    R"("c:0":"zoomReset","escape":"escape"})";

TEST(ShortcutTable, StoredByteForByte) {
  EXPECT_EQ(kExpectedShortcutTable.size(), 861u);
  EXPECT_EQ(shortcut_table_text(), kExpectedShortcutTable);
  EXPECT_EQ(build_keys_script(), "window.KV_KEYS=" + std::string(kExpectedShortcutTable) + ";");
  const json table = json::parse(shortcut_table_text());
  std::set<std::string> actions;
  for (const auto& [chord, action] : table.items()) actions.insert(action.get<std::string>());
  EXPECT_EQ(table.size(), 50u);
  EXPECT_EQ(actions.size(), 37u);
}

TEST(PageHook, RunsInTheIsolatedWorldOfEveryTabAndTabsCatchTheChords) {
  const std::string hook = page_hook_script();
  FakeBrowser browser;
  browser.write_session({"https://a.test/"}, 0);
  AppState& state = browser.started();
  ASSERT_TRUE(create_tab(state, "https://p.test/", TabPrivacy::Private, TabActivation::Background).ok());
  // A content tab's messages come only from the hook's own world, which its pages cannot reach;
  // the passkey relay follows the hook there.
  for (std::size_t i = 0; i < state.tabs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(browser.view(i).options().message_world, platform::MessageWorld::Isolated);
    EXPECT_EQ(browser.view(i).options().startup_script, hook + std::string(passkey_relay_script()));
    EXPECT_TRUE(browser.view(i).options().handlers.on_key_chord) << "chords are caught before the page";
  }
}

// Every chord of the table is its action, kept from the page but for Escape; anything else is the
// page's.
TEST(PageHook, ChordActionsFollowTheTable) {
  const json table = json::parse(shortcut_table_text());
  for (const auto& [chord, action] : table.items()) {
    SCOPED_TRACE(chord);
    const auto found = chord_action(chord);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->action, action.get<std::string>());
    EXPECT_EQ(found->keep_from_page, chord != "escape");
  }
  for (const char* chord : {"t", "c:q", "ca:t", "C:T", "c:", "", "cs:n ", "f13"}) {
    SCOPED_TRACE(chord);
    EXPECT_FALSE(chord_action(chord).has_value());
  }
}

// A chord from a tab reaches the loop as the hook's key message, whatever frame had the keyboard.
TEST(PageHook, AChordCaughtInATabRunsItsActionWhenTheTabIsActive) {
  FakeBrowser browser;
  browser.write_session({"https://a.test/", "https://b.test/"}, 1);
  AppState& state = browser.started();
  EXPECT_TRUE(browser.view(1).fire_key_chord("c:t"));
  EXPECT_FALSE(browser.view(1).fire_key_chord("escape")) << "Escape reaches the page too";
  EXPECT_FALSE(browser.view(1).fire_key_chord("c:q"));
  EXPECT_TRUE(browser.view(0).fire_key_chord("c:t")) << "kept from a background page too";
  browser.loop->run(state);
  EXPECT_EQ(state.tabs.size(), 3u) << "one new tab: the background tab's chord does nothing";
}

TEST(PageHook, ContentTabsRunOnlyTableActionsAndOnlyWhenActive) {
  struct Case {
    const char* body;
    std::size_t from;  // tab index of the sender
    std::size_t expect_tabs;
  };
  const Case cases[] = {
      {R"({"k":"key","a":"newTab"})", 1, 3},
      {R"({"k":"key","a":"newTab"})", 0, 2},  // a background tab
      {R"({"a":"newTab"})", 1, 3},            // "k" is only compared with "shown"
      {R"({"k":"key","a":"menu"})", 1, 2},    // not a table action
      {R"({"k":"key","a":"stop"})", 1, 2},
      {R"({"k":"key","a":"tab9"})", 1, 2},
      {R"({"k":"shown","a":"newTab"})", 1, 2},
      {R"({"k":"key","a":["newTab"]})", 1, 2},
      {R"(["newTab"])", 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    FakeBrowser browser;
    browser.write_session({"https://a.test/", "https://b.test/"}, 1);
    AppState& state = browser.started();
    // The tab's callback turns the hook's message into a PageMessage.
    browser.view(c.from).fire_message("https://a.test/", c.body);
    browser.loop->run(state);  // handles what is queued, then returns on this platform
    EXPECT_EQ(state.tabs.size(), c.expect_tabs);
  }
}

}  // namespace
}  // namespace kv::testing
