// The events about pages and tabs, and the loop callback's window events.
#include <gtest/gtest.h>

#include <algorithm>

#include "../fake_browser.h"
#include "main/app/internal_urls.h"
#include "main/app/exit_saving.h"
#include "main/loop/user_event_handler.h"
#include "main/tabs/tabs.h"
#include "main/ui/ui_state.h"

namespace kv::testing {
namespace {

// Feeds page, tab and window events to a fake browser and compares the tabs, history, pushed UI
// states and view calls that result. Events handed to handle_user_event or run_loop_event are
// handled within the call, while those fired on a fake view are posted and wait until run_posted
// runs the loop. The fixture starts with a.test and b.test, the second one active, and state_ is
// null until SetUp has filled it. Tests whose cases change tabs or history build a fresh browser
// per case, so that one case cannot colour the next.
class UserEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_.write_session({"https://a.test/", "https://b.test/"}, 1);
    state_ = &browser_.started();
    browser_.make_ui_ready();
  }
  uint64_t id(std::size_t tab) const { return state_->tabs[tab].id; }
  // Finds the first entry with exactly this address, or returns null. The pointer leads into the
  // history itself, so the tests look the entry up again after more events instead of keeping it.
  const Visit* visit(const std::string& url) const {
    for (const Visit& v : state_->store.history) {
      if (v.url == url) return &v;
    }
    return nullptr;
  }
  // Posted events handled as the loop would.
  void run_posted() {
    // The loop drains only while it runs; run it until the posted events are handled.
    browser_.loop->run(*state_);
  }

  FakeBrowser browser_;
  AppState* state_ = nullptr;
};

TEST_F(UserEvents, UrlChanged) {
  struct Case {
    const char* name;
    std::size_t tab;
    bool make_private;
    // An empty string stands for a view that reports no address; the expected address is then the
    // b.test one the tab had before.
    std::string url;
    bool loading;
    bool expect_visit;
    const char* expect_title;
  };
  const Case cases[] = {
      {"loading a new address empties the title, records nothing", 1, false, "https://c.test/", true, false, ""},
      {"finished load of a web page is a visit", 1, false, "https://c.test/", false, true, ""},
      {"same address keeps its title", 1, false, "https://b.test/", false, true, "B"},
      {"private tab records nothing", 1, true, "https://c.test/", false, false, ""},
      {"the new-tab page records nothing", 1, false, newtab_page_url(), false, false, ""},
      {"an empty address keeps address and title", 1, false, "", false, false, "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBrowser browser;
    browser.write_session({"https://a.test/", "https://b.test/"}, 1);
    AppState& state = browser.started();
    browser.make_ui_ready();
    // The tab has shown its document.
    handle_user_event(state, UrlChanged{"https://b.test/", state.tabs[c.tab].id, true});
    // Set after the first event, because an event that brings a new address empties the title.
    // From here the tab has a known title and address, and the event under test can be seen to
    // keep or clear them.
    state.tabs[c.tab].title = "B";
    state.tabs[c.tab].is_private = c.make_private;
    // Counted after the setup events, so the difference at the end covers the one event under
    // test.
    const std::size_t before = browser.ui_messages();
    handle_user_event(state, UrlChanged{c.url, state.tabs[c.tab].id, c.loading});
    const Tab& tab = state.tabs[c.tab];
    EXPECT_EQ(tab.url, c.url.empty() ? "https://b.test/" : c.url);
    EXPECT_EQ(tab.title, c.expect_title);
    EXPECT_EQ(tab.loading, c.loading);
    const std::string visited = c.url.empty() ? "https://b.test/" : c.url;
    // The history is still empty before the event under test, as the setup event was a load in
    // progress and records nothing. An entry at the front with this address therefore comes from
    // that event.
    const bool has_visit = !state.store.history.empty() && state.store.history.front().url == visited;
    EXPECT_EQ(has_visit, c.expect_visit);
    // The entry's title is compared just where a title is expected. In the c.test case the new
    // address has emptied the tab's title, so there is none to look for.
    if (has_visit && *c.expect_title) {
      EXPECT_EQ(state.store.history.front().title, c.expect_title);
    }
    EXPECT_EQ(browser.ui_messages(), before + 1) << "the state is pushed once";
  }
}

// Regression: a new-tab request for an internal page (a link with target=_blank to
// https://korvel.localhost/chrome.html) showed that address with the secure sign, titled the tab
// and the window "korvel.localhost" and was saved in the session, though the view stayed blank.
TEST_F(UserEvents, ANewTabWhoseFirstAddressCommitsNothingHasNoAddress) {
  const std::string internal = "https://korvel.localhost/chrome.html";
  handle_user_event(*state_, OpenInNewTab{internal});
  ASSERT_EQ(state_->tabs.size(), 3u);
  // The index is taken from the state because the new tab becomes the active one; the test does
  // not assume where it was inserted.
  const std::size_t k = state_->active;
  auto& view = browser_.view(k);
  EXPECT_FALSE(view.fire_navigation_starting(internal)) << "a content tab may not show it";
  // The refused navigation ends with an empty address and a failure, since the view has no
  // document to name. The tab must then give up the address it was opened with.
  view.fire_navigation_completed("", false);
  run_posted();
  const Tab& tab = state_->tabs[k];
  EXPECT_EQ(tab.url, "");
  EXPECT_EQ(tab.title, "");
  EXPECT_EQ(browser_.platform.window()->title(), "Korvel Browser");
  const nlohmann::json shown = build_ui_state(*state_)["tabs"][k];
  EXPECT_EQ(shown["url"], "");
  EXPECT_EQ(shown["host"], "");
  EXPECT_EQ(shown["secure"], false);
  // The tab without an address is left out of the saved session. It was also the active one, so
  // the saved index cannot point at it and is 0.
  EXPECT_EQ(session_from_tabs(*state_), (Session{{"https://a.test/", "https://b.test/"}, 0}));
  close_tab(*state_, k);
  EXPECT_TRUE(state_->closed_tabs.empty()) << "nothing to reopen";

  // A tab that has shown a document keeps its address when a later navigation commits nothing.
  auto& shown_before = browser_.view(1);
  // Content loading marks the tab as having shown a document. That mark is what separates this tab
  // from the one above: the same empty, failed completion leaves its address in place.
  shown_before.fire_content_loading("https://b.test/");
  shown_before.fire_navigation_completed("https://b.test/", true);
  shown_before.fire_navigation_completed("", false);
  run_posted();
  EXPECT_EQ(state_->tabs[1].url, "https://b.test/");
}

// Regression: a navigation that failed (a name that does not resolve, a refused connection) was
// recorded as a visit and became a new-tab tile, and the error page's title renamed the entry.
TEST_F(UserEvents, OnlyADocumentThatLoadedIsAVisit) {
  auto& view = browser_.view(1);
  // Reads the new-tab data afresh on each call, so a copy taken earlier can be compared with the
  // present one.
  const auto tiles = [&] { return state_->newtab_data->get(); };
  view.fire_content_loading("https://b.test/");
  view.fire_navigation_completed("https://b.test/", true);
  view.fire_title_changed("Bee");
  run_posted();
  ASSERT_NE(visit("https://b.test/"), nullptr);
  EXPECT_EQ(visit("https://b.test/")->title, "Bee");
  // Taken once the good load and its title are in. The two failures below must leave this text
  // exactly as it is.
  const std::string tiles_before = tiles();
  EXPECT_NE(tiles_before.find("https://b.test/"), std::string::npos);

  // A failed address: the tab shows its error page, the history does not know it.
  view.fire_navigation_completed("http://127.0.0.1:9/gone", false);
  view.fire_title_changed("Could not connect");
  run_posted();
  // The tab and the history part ways here: the tab takes the failed address, the history gets no
  // entry for it.
  EXPECT_EQ(state_->tabs[1].url, "http://127.0.0.1:9/gone");
  EXPECT_EQ(visit("http://127.0.0.1:9/gone"), nullptr);
  // A failed reload of a visited page: its entry keeps its count and title.
  view.fire_navigation_completed("https://b.test/", false);
  view.fire_title_changed("Failed to load");
  run_posted();
  // Still 1 from the first load. The address is the same as that of a real visit, so it takes the
  // failure flag, not the address, to tell that this was no visit.
  EXPECT_EQ(visit("https://b.test/")->count, 1u);
  EXPECT_EQ(visit("https://b.test/")->title, "Bee");
  EXPECT_EQ(tiles(), tiles_before);
  EXPECT_EQ(state_->store.history.size(), 1u);

  // Loaded again (also when stopped after it committed): a visit, and its title counts.
  view.fire_content_loading("https://b.test/");
  view.fire_navigation_completed("https://b.test/", true);
  view.fire_title_changed("Bee again");
  run_posted();
  // One from the first load and one from this one; the failed reload in between added nothing.
  EXPECT_EQ(visit("https://b.test/")->count, 2u);
  EXPECT_EQ(visit("https://b.test/")->title, "Bee again");
}

// Regression: every document of a tab was drawn on the dark theme's background, so a page without
// colours of its own (plain HTML, a text file, a folder listing) showed black text on near black.
TEST(DocumentCanvas, ContentDocumentsGetWhiteInternalPagesTheThemeColour) {
  using platform::Rgba;
  // The channels are red, green, blue and alpha; all three colours are opaque.
  const Rgba white{255, 255, 255, 255}, dark{3, 3, 8, 255}, light{246, 246, 250, 255};
  struct Case {
    const char* theme;
    Rgba before_first_document;
    Rgba newtab;
  } cases[] = {{"system", dark, dark}, {"dark", dark, dark}, {"light", light, light}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.theme);
    FakeBrowser browser;
    Settings settings;
    settings.theme = c.theme;
    browser.write_settings(settings);
    browser.write_session({"https://a.test/"}, 0);
    AppState& state = browser.started();
    auto& view = browser.view(0);
    // Checked before any event is handled, so this is the colour the view was created with.
    EXPECT_EQ(view.background(), c.before_first_document) << "no white flash before the first paint";
    const uint64_t id = state.tabs[0].id;
    // One view goes through all the steps, so each expected colour is set against the one the step
    // before left. White is due while the page is still loading, not just when it has finished.
    handle_user_event(state, UrlChanged{"https://a.test/", id, true});
    EXPECT_EQ(view.background(), white);
    handle_user_event(state, UrlChanged{"file:///home/u/notes.txt", id, false});
    EXPECT_EQ(view.background(), white);
    handle_user_event(state, UrlChanged{newtab_page_url(), id, true});
    EXPECT_EQ(view.background(), c.newtab);
    handle_user_event(state, UrlChanged{"", id, false});
    EXPECT_EQ(view.background(), c.newtab) << "no document, no change";
    // The return from the theme's colour to white shows that the new-tab page's background does
    // not stick to the view.
    handle_user_event(state, UrlChanged{"http://b.test/", id, true});
    EXPECT_EQ(view.background(), white);
  }
}

TEST_F(UserEvents, ActiveTabRetitlesTheWindowBackgroundTabDoesNot) {
  handle_user_event(*state_, TitleChanged{"Bee", id(1)});
  EXPECT_EQ(browser_.platform.window()->title(), "Bee \u00B7 Korvel Browser");
  handle_user_event(*state_, TitleChanged{"Ay", id(0)});
  // The window keeps the active tab's title, although the background tab's own title has changed.
  EXPECT_EQ(browser_.platform.window()->title(), "Bee \u00B7 Korvel Browser");
  EXPECT_EQ(state_->tabs[0].title, "Ay");
}

TEST_F(UserEvents, TitleIsCutTo300CharactersNotBytes) {
  std::string long_title;
  for (int i = 0; i < 400; ++i) long_title += "\u00E9";  // two bytes each
  // The finished load comes first because it creates the history entry; a title that arrived
  // before it would have no entry to go to.
  handle_user_event(*state_, UrlChanged{"https://b.test/", id(1), false});
  handle_user_event(*state_, TitleChanged{long_title, id(1)});
  // 400 characters of two bytes are 800 bytes. Cut to 300 characters, 600 bytes stay; a cut at 300
  // bytes would leave just 150 characters.
  EXPECT_EQ(state_->tabs[1].title.size(), 600u);
  ASSERT_NE(visit("https://b.test/"), nullptr);
  EXPECT_EQ(visit("https://b.test/")->title, state_->tabs[1].title) << "the history entry gets the title";
}

TEST_F(UserEvents, EventsForAClosedTabAreDropped) {
  const std::size_t before = browser_.ui_messages();
  // No tab has this id: the two session tabs have small ones, as the failed-tab test shows with
  // next_id at 4.
  const uint64_t gone = 999;
  handle_user_event(*state_, UrlChanged{"https://x.test/", gone, false});
  handle_user_event(*state_, TitleChanged{"x", gone});
  handle_user_event(*state_, SearchRequested{"x", gone});
  handle_user_event(*state_, TabStateChanged{gone});
  handle_user_event(*state_, PageMessage{gone, R"({"k":"shown"})"});
  EXPECT_EQ(browser_.ui_messages(), before) << "no state is pushed";
  EXPECT_TRUE(state_->store.history.empty());
  // The counterpart: the same kind of event with a living tab's id does push a state, so the
  // unchanged count above is not due to a silent UI.
  handle_user_event(*state_, TabStateChanged{id(0)});
  EXPECT_EQ(browser_.ui_messages(), before + 1);
}

TEST_F(UserEvents, SearchRequestedNavigatesTheSameTab) {
  handle_user_event(*state_, SearchRequested{"kittens", id(0)});
  const Tab& tab = state_->tabs[0];
  EXPECT_TRUE(tab.loading);
  EXPECT_NE(tab.url.find("kittens"), std::string::npos) << tab.url;
  // The tab's address and the view's last navigation must agree, or the address bar would show
  // something else than what loads.
  EXPECT_EQ(browser_.view(0).navigations().back(), tab.url);
  EXPECT_EQ(state_->active, 1u) << "focus and the active tab stay";
  const std::string before = tab.url;
  handle_user_event(*state_, SearchRequested{"   ", id(0)});
  EXPECT_EQ(state_->tabs[0].url, before) << "a blank query resolves to nothing";
}

TEST_F(UserEvents, OpenInNewTab) {
  struct Case {
    const char* name;
    const char* url;
    bool private_active;
    bool expect_open;
  };
  const Case cases[] = {
      {"http", "http://x.test/", false, true},
      {"ftp is dropped", "ftp://x.test/", false, false},
      {"capital scheme is dropped", "HTTPS://x.test/", false, false},
      {"javascript is dropped", "javascript:alert(1)", false, false},
      {"a private active tab makes a private tab", "https://x.test/", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBrowser browser;
    AppState& state = browser.started({"https://a.test/"});
    // The new tab takes its privacy from the tab that is active when the event is handled, so the
    // flag has to be set before the event.
    state.tabs[0].is_private = c.private_active;
    handle_user_event(state, OpenInNewTab{c.url});
    // Stops the case on a wrong count, because the lines below index the second tab.
    ASSERT_EQ(state.tabs.size(), c.expect_open ? 2u : 1u);
    if (!c.expect_open) continue;
    EXPECT_EQ(state.tabs[1].url, c.url);
    EXPECT_EQ(state.tabs[1].is_private, c.private_active);
    // The flag has to reach the options the view is created with, not just the tab's record;
    // otherwise a tab marked private would run in an ordinary view.
    EXPECT_EQ(browser.view(1).options().private_mode, c.private_active);
    EXPECT_EQ(state.active, 1u);
    EXPECT_TRUE(browser.view(1).visible());
    EXPECT_GE(browser.view(1).focus_count(), 1);
  }
}

TEST_F(UserEvents, FailedNewTabRefreshesLayoutAndState) {
  browser_.platform.fail_all_web_views("no more views");
  const std::size_t before = browser_.ui_messages();
  handle_user_event(*state_, OpenInNewTab{"https://x.test/"});
  EXPECT_EQ(state_->tabs.size(), 2u);
  // The failure is still followed by one push, although the tab list is back to its two tabs.
  EXPECT_EQ(browser_.ui_messages(), before + 1);
  // The two session tabs took 1 and 2 and the failed tab took 3, which is not handed out again.
  EXPECT_EQ(state_->next_id, 4u) << "the failed tab still used an id";
}

TEST_F(UserEvents, SecondInstanceRaisesTheWindowAndOpensEachAddress) {
  auto& window = *browser_.platform.window();
  window.set_minimized(true);
  handle_user_event(*state_, OpenFromSecondInstance{});
  EXPECT_FALSE(window.minimized());
  EXPECT_TRUE(window.is_foreground());
  EXPECT_EQ(state_->tabs.size(), 2u) << "an empty list opens nothing";

  // The second address fails; the third still opens.
  browser_.platform.fail_web_views_after(1, "failed");
  handle_user_event(*state_, OpenFromSecondInstance{{"https://x.test/", "https://y.test/", "https://z.test/"}});
  EXPECT_EQ(browser_.tab_urls(), (std::vector<std::string>{"https://a.test/", "https://b.test/", "https://x.test/"}));
  // Lets views be created again; with the failure still in place the next address could not open.
  browser_.platform.web_view_failure = nullptr;
  handle_user_event(*state_, OpenFromSecondInstance{{"file:///tmp/x"}});
  EXPECT_EQ(state_->tabs.back().url, "file:///tmp/x") << "the listener's addresses are not filtered again";
}

TEST_F(UserEvents, PageMessageShownRepostsTheAddress) {
  // Changes what the view reports without firing an event, so the tab's record still holds b.test
  // without the path. A visit to /page can then come just from the view's address.
  browser_.view(1).set_current_url("https://b.test/page");
  handle_user_event(*state_, PageMessage{id(1), R"({"k":"shown","a":"newTab"})"});
  EXPECT_EQ(state_->tabs.size(), 2u) << "no action runs for shown";
  EXPECT_EQ(visit("https://b.test/page"), nullptr) << "the re-posted event is handled by the loop";
  run_posted();
  ASSERT_NE(visit("https://b.test/page"), nullptr);
  EXPECT_EQ(visit("https://b.test/page")->count, 1u);
  // The re-posted event is that of a finished load, which is also why it counted as a visit.
  EXPECT_FALSE(state_->tabs[1].loading);
}

TEST_F(UserEvents, PageMessageBodiesThatAreIgnored) {
  // Regression: the two last were read loosely, the repeated member keeping its last value and the
  // text ending at the NUL byte, so both ran "newTab".
  const std::string bodies[] = {"not json", "[1]", "{}", R"({"k":"key"})", R"({"a":7})", R"({"k":"SHOWN"})",
                                R"({"a":"back","a":"newTab"})", std::string(R"({"a":"newTab"})" "\0garbage", 22)};
  // The last body is given its length because a plain conversion from the literal would stop at
  // the NUL byte: 14 bytes of JSON, the NUL and the 7 letters after it make 22. The sender below
  // is the active tab, so a body cannot be ignored merely for coming from the background.
  for (const std::string& body : bodies) {
    SCOPED_TRACE(body);
    const std::size_t before = browser_.ui_messages();
    handle_user_event(*state_, PageMessage{id(1), body});
    EXPECT_EQ(browser_.ui_messages(), before);
    EXPECT_EQ(state_->tabs.size(), 2u);
  }
}

TEST_F(UserEvents, PageActionsRunOnlyForTheActiveTab) {
  struct Case {
    const char* name;
    std::size_t from;
    const char* body;
    std::size_t expect_tabs;
    bool expect_reload;
  };
  const Case cases[] = {
      {"newTab from the active tab opens a tab", 1, R"({"k":"key","a":"newTab"})", 3, false},
      {"newTab from a background tab does nothing", 0, R"({"k":"key","a":"newTab"})", 2, false},
      {"reload without k runs: only shown is compared", 1, R"({"a":"reload"})", 2, true},
      {"a name outside the table does nothing", 1, R"({"k":"key","a":"selfDestruct"})", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBrowser browser;
    browser.write_session({"https://a.test/", "https://b.test/"}, 1);
    AppState& state = browser.started();
    // The reload is looked for on the active tab's view, whichever tab sent the message.
    auto& active_view = browser.view(1);
    handle_user_event(state, PageMessage{state.tabs[c.from].id, c.body});
    EXPECT_EQ(state.tabs.size(), c.expect_tabs);
    const auto& calls = active_view.calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "reload") == 1, c.expect_reload);
  }
}

TEST(PageActions, AcceptedNamesAreTheShortcutTableAndTheMouseButtons) {
  struct Case {
    const char* name;
    bool accepted;
  };
  // Names are compared exactly, letter case included: "newTab" passes and "NewTab" does not. A key
  // combination such as "ctrl+t" is not an action name.
  const Case cases[] = {{"newTab", true}, {"escape", true}, {"back", true}, {"forward", true}, {"reload", true},
                        {"tab8", true},   {"tabLast", true}, {"zoomReset", true}, {"explode", false},
                        {"NewTab", false}, {"", false}, {"ctrl+t", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_accepted_page_action(c.name), c.accepted);
  }
}

TEST_F(UserEvents, WindowEventsOfTheLoop) {
  LoopControl control;
  auto& window = *browser_.platform.window();
  // The resize event carries no size, so the handler has to take it from the window, which must
  // have its new size before the event is run.
  window.set_client_size({1000, 600});
  run_loop_event(*state_, WindowEvent::Resized, control);
  // The page starts 88 below the top and gets the rest of the height: 600 - 88 = 512. The width is
  // passed on whole.
  EXPECT_EQ(browser_.view(1).bounds(), (platform::Rect{0, 88, 1000, 512}));
  const std::size_t before = browser_.ui_messages();
  run_loop_event(*state_, WindowEvent::ThemeChanged, control);
  EXPECT_EQ(browser_.ui_messages(), before + 1) << "a theme change pushes the state";
  EXPECT_FALSE(control.exit_requested);
  run_loop_event(*state_, WindowEvent::CloseRequested, control);
  EXPECT_TRUE(control.exit_requested);
  EXPECT_EQ(control.exit_code, 0);
  // The exit is final: nothing is handled afterwards.
  run_loop_event(*state_, UserEvent{TabStateChanged{id(0)}}, control);
  run_loop_event(*state_, WindowEvent::ThemeChanged, control);
  // The count still stands where the first theme change left it. That same event pushed a state
  // before the exit, so its silence now is the effect of the exit.
  EXPECT_EQ(browser_.ui_messages(), before + 1);
  EXPECT_TRUE(control.exit_requested);
}

}  // namespace
}  // namespace kv::testing
