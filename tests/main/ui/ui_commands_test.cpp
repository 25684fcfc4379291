// The UI page's commands, driven by the page's own message texts over the in-memory platform:
// what each command changes in the tabs, the store, the downloads and the files, and what it
// tells the page.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "../fake_browser.h"
#include "main/app/internal_urls.h"
#include "main/tabs/tabs.h"
#include "main/ui/ui_commands.h"

namespace kv::testing {
namespace {

using nlohmann::json;

// Returns the file's bytes unchanged. A file that can't be opened gives an empty string rather
// than an error, so a comparison with "[]" passes only if the command really wrote the file.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Drives one browser through handle_ui_message and reads back what the page was told. The tests
// that walk a table of cases with different starting states build their own FakeBrowser per case
// and leave browser_ alone, so received() and send() don't apply to them.
class UiCommands : public ::testing::Test {
 protected:
  // Starts with these tabs (the one at `active` active) and a page that said "ready".
  AppState& start_with(std::vector<std::string> urls, uint64_t active = 0) {
    // The session has to be written before started(), which takes its tabs from it. With an empty
    // list no session is written at all.
    if (!urls.empty()) browser_.write_session(std::move(urls), active);
    AppState& state = browser_.started();
    browser_.make_ui_ready();
    return state;
  }
  // Takes raw text rather than JSON so that broken messages can be sent too. The state is
  // dereferenced unchecked, so start_with has to run first.
  void send(const std::string& text) { handle_ui_message(*browser_.state, text); }
  void send_json(const json& message) { send(message.dump()); }

  // The messages the page received since the last call.
  std::vector<json> received() {
    // Walks the scripts run in the interface view from seen_ onwards and unwraps those that
    // deliver a message: window.kv&&kv.recv({"t":"historyChanged"}) becomes
    // {"t":"historyChanged"}. Reading consumes, so a second call without a new command in between
    // returns nothing.
    std::vector<json> messages;
    const auto& scripts = browser_.ui_view().scripts();
    constexpr std::string_view kPrefix = "window.kv&&kv.recv(";
    for (; seen_ < scripts.size(); ++seen_) {
      std::string_view script = scripts[seen_];
      // Other scripts are skipped but still counted by the loop, so they are not looked at again.
      if (script.substr(0, kPrefix.size()) != kPrefix) continue;
      script.remove_prefix(kPrefix.size());
      // Drops the closing parenthesis of the call; what is left must be a complete JSON text,
      // because parse throws otherwise and fails the test.
      script.remove_suffix(1);
      messages.push_back(json::parse(script));
    }
    return messages;
  }
  // Goes through received() and so consumes the messages as well: a test can look at a batch
  // either by type or by content, not both. A message without "t" shows up as an empty string.
  std::vector<std::string> received_types() {
    std::vector<std::string> types;
    for (const json& message : received()) types.push_back(message.value("t", ""));
    return types;
  }

  FakeBrowser browser_;
  // Index of the first script in the interface view that received() has not read yet.
  std::size_t seen_ = 0;
};

// Serves both as the starting strip and as the expected one where a command must leave the order
// alone.
const std::vector<std::string> kFourTabs = {"https://a.test/", "https://b.test/", "https://c.test/",
                                            "https://d.test/"};

TEST_F(UiCommands, EveryCommandNameHasAHandlerAndNothingElseDoes) {
  const char* names[] = {
      "ready", "key", "action", "overlay", "open", "newTab", "go", "suggest", "close", "activate",
      "move", "duplicate", "closeOthers", "zoom", "find", "findClose", "siteInfo", "history",
      "historyRemove", "historyClear", "bookmarkMove", "bookmarkRemove", "bookmarkRename",
      "downloadOpen", "downloadFolder", "downloadsClear", "downloadsFolder", "clearData", "settings",
      "onboarded", "restart", "updateCheck", "updateInstall", "updateDownload", "importSources",
      "import", "extCatalog", "extInstall", "extRemove", "extOpen", "extClose", "extPopout",
      "extPopoutClose", "extTab"};
  // Guards the list above against an accidental loss: a name dropped from it would otherwise just
  // go untested. A new command needs its name added there and this count raised.
  EXPECT_EQ(std::size(names), 44u);
  for (const char* name : names) EXPECT_NE(find_ui_command(name), nullptr) << name;
  // Near misses: lookup is exact, so another letter case, a trailing space or a bare prefix such
  // as "a" finds nothing. "tab1" and "reload" are actions of the key chords and "state" is a
  // message to the page; none of them is a command.
  for (const char* name : {"", "Ready", "ready ", "newtab", "tab1", "state", "reload", "zzz", "a"}) {
    EXPECT_EQ(find_ui_command(name), nullptr) << name;
  }
}

TEST_F(UiCommands, MalformedAndUnknownMessagesChangeNothing) {
  AppState& state = start_with(kFourTabs, 1);
  // The last entry needs its explicit length: 23 covers the 20 characters of a complete close
  // message, the NUL and "ga". Built from the literal alone, the string would stop at the NUL and
  // be a well-formed message.
  const std::string cases[] = {
      "", "{", "not json", "[\"close\"]", "\"close\"", "null", "{}", R"({"t":5})",
      R"({"t":null,"id":1})", R"({"t":"Close","id":1})", R"({"t":"nothing","id":1})",
      R"({"T":"close","id":1})", "{\"t\":\"close\",\"id\":1} trailing",
      // Ids that are not non-negative integers name no tab.
      R"({"t":"close"})", R"({"t":"close","id":-1})", R"({"t":"close","id":1.5})",
      R"({"t":"close","id":"1"})", R"({"t":"close","id":99})", R"({"t":"activate","id":0})",
      // Not valid UTF-8 inside a string.
      "{\"t\":\"open\",\"url\":\"https://x.test/\xff\"}",
      // A repeated member, at any depth, and text after a NUL byte reject the message.
      R"({"t":"close","id":1,"id":2})", R"({"t":"close","id":1,"x":{"a":1,"a":1}})",
      std::string("{\"t\":\"close\",\"id\":1}\0garbage", 23)};
  // The number of views made and the calls on the active tab's view are recorded first, because a
  // tab opened and closed again, or a needless reload, would not show in the list of addresses.
  const std::size_t views = browser_.platform.web_views_created();
  const auto calls = browser_.view(1).calls();
  // All cases run against the same state without a reset. That works because each must change
  // nothing, and the checks inside the loop name the first text that does.
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    send(text);
    EXPECT_EQ(browser_.tab_urls(), kFourTabs);
    EXPECT_EQ(state.active, 1u);
    EXPECT_TRUE(received().empty());
  }
  EXPECT_EQ(browser_.platform.web_views_created(), views);
  EXPECT_EQ(browser_.view(1).calls(), calls);
}

// Commands name tabs by id, which stays with a tab while its index shifts. at() throws on a bad
// index, so a wrong test stops instead of reading past the strip.
uint64_t tab_id(const AppState& state, std::size_t index) { return state.tabs.at(index).id; }

TEST_F(UiCommands, TabStripCommands) {
  // The message is a function because the ids exist only once the session has been restored. The
  // lambdas capture nothing, which is what lets them convert to a plain function pointer.
  struct Case {
    const char* name;
    std::size_t active;                   // before
    json (*message)(const AppState&);     // built from the tab ids
    std::vector<std::string> expect_urls;
    std::string expect_active;
    std::vector<std::string> expect_closed;
  };
  // The active tab is followed by identity, not by index. Moving a.test from 0 to the end shifts
  // the active b.test from index 1 to 0, and closing a.test shifts the active c.test from 2 to 1.
  // Only activate, duplicate and closeOthers make another tab active here.
  const Case cases[] = {
      {"move past the end puts the tab last", 1,
       [](const AppState& s) { return json{{"t", "move"}, {"id", tab_id(s, 0)}, {"to", 40}}; },
       {"https://b.test/", "https://c.test/", "https://d.test/", "https://a.test/"}, "https://b.test/", {}},
      {"move the active tab to the front", 2,
       [](const AppState& s) { return json{{"t", "move"}, {"id", tab_id(s, 2)}, {"to", 0}}; },
       {"https://c.test/", "https://a.test/", "https://b.test/", "https://d.test/"}, "https://c.test/", {}},
      {"a negative target counts as 0", 0,
       [](const AppState& s) { return json{{"t", "move"}, {"id", tab_id(s, 3)}, {"to", -2}}; },
       {"https://d.test/", "https://a.test/", "https://b.test/", "https://c.test/"}, "https://a.test/", {}},
      {"activate", 0, [](const AppState& s) { return json{{"t", "activate"}, {"id", tab_id(s, 2)}}; },
       kFourTabs, "https://c.test/", {}},
      {"close left of the active keeps it active", 2,
       [](const AppState& s) { return json{{"t", "close"}, {"id", tab_id(s, 0)}}; },
       {"https://b.test/", "https://c.test/", "https://d.test/"}, "https://c.test/", {"https://a.test/"}},
      {"duplicate lands next to its source and is active", 3,
       [](const AppState& s) { return json{{"t", "duplicate"}, {"id", tab_id(s, 0)}}; },
       {"https://a.test/", "https://a.test/", "https://b.test/", "https://c.test/", "https://d.test/"},
       "https://a.test/", {}},
      {"closeOthers keeps one and stacks the rest in strip order", 3,
       [](const AppState& s) { return json{{"t", "closeOthers"}, {"id", tab_id(s, 1)}}; },
       {"https://b.test/"}, "https://b.test/", {"https://a.test/", "https://c.test/", "https://d.test/"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own browser, since a command changes the strip and the reopen stack that
    // the next case would start from.
    FakeBrowser browser;
    browser.write_session(kFourTabs, c.active);
    AppState& state = browser.started();
    browser.make_ui_ready();
    handle_ui_message(state, c.message(state).dump());
    EXPECT_EQ(browser.tab_urls(), c.expect_urls);
    // Has to be an ASSERT: the next line indexes the strip with this value.
    ASSERT_LT(state.active, state.tabs.size());
    EXPECT_EQ(state.tabs[state.active].url, c.expect_active);
    EXPECT_EQ(state.closed_tabs, c.expect_closed);
  }
}

// Moving d.test from index 3 to 1 gives a, d, b, c, so the active c.test goes from index 2 to 3
// and state.active has to follow it.
TEST_F(UiCommands, MoveKeepsTheActiveTabAndPushesOnlyTheState) {
  AppState& state = start_with(kFourTabs, 2);
  const uint64_t active_id = tab_id(state, 2);
  // Counts every call on the active tab's view, not just those that set its bounds, so a stray
  // focus or visibility call is caught as well.
  const auto bounds = browser_.view(2).calls().size();
  send_json(json{{"t", "move"}, {"id", tab_id(state, 3)}, {"to", 1}});
  EXPECT_EQ(tab_id(state, state.active), active_id);
  EXPECT_EQ(received_types(), std::vector<std::string>{"state"});
  // The view is looked up under the tab's new index; the old index 2 now belongs to b.test.
  EXPECT_EQ(browser_.view(state.active).calls().size(), bounds) << "a move needs no layout";
}

TEST_F(UiCommands, CloseOthersStacksEveryOrdinaryAddressWithoutTheCap) {
  std::vector<std::string> urls;
  for (int i = 0; i < 40; ++i) urls.push_back("https://t" + std::to_string(i) + ".test/");
  AppState& state = start_with(urls, 0);
  // Private tabs and the new-tab page never reach the reopen stack.
  ASSERT_TRUE(create_tab(state, "https://private.test/", TabPrivacy::Private, TabActivation::Background).ok());
  ASSERT_TRUE(create_tab(state, newtab_page_url(), TabPrivacy::Normal, TabActivation::Background).ok());
  // The two background tabs were placed ahead of the last ordinary one, which moves t39 from index
  // 39 to 41.
  const uint64_t kept = tab_id(state, 39 + 2);  // the last ordinary tab
  send_json(json{{"t", "closeOthers"}, {"id", kept}});
  ASSERT_EQ(state.tabs.size(), 1u);
  EXPECT_EQ(state.tabs[0].id, kept);
  EXPECT_EQ(state.active, 0u);
  // Of the 42 tabs one is kept and 41 are closed. The private tab and the new-tab page leave no
  // address, so 39 remain, t0 to t38 in strip order.
  ASSERT_EQ(state.closed_tabs.size(), 39u);
  EXPECT_EQ(state.closed_tabs.front(), "https://t0.test/");
  EXPECT_EQ(state.closed_tabs.back(), "https://t38.test/");
  // Parking, unlike the reopen stack, takes in every closed tab, the private one and the new-tab
  // page included: 42 minus the kept one.
  EXPECT_EQ(state.parked_tabs.size(), 41u);
}

TEST_F(UiCommands, ZoomDirectionIsTheLow32BitsOfAnInteger) {
  struct Case {
    const char* dir;  // the member's JSON text; empty for none
    // Only the sign of the reduced number matters, so 7 is a single step in, like 1. The range is
    // checked before the cut: 18446744073709551615 has all its low bits set, yet counts as 0 and
    // resets instead of zooming out.
    double expect;
  };
  // From 1.25 with default_zoom 1: in is 1.5, out is 1.1, reset is 1.
  const Case cases[] = {
      {"1", 1.5},  {"7", 1.5},  {"-1", 1.1},  {"0", 1.0},
      {"1.5", 1.0},  // a fraction counts as 0
      {"1.0", 1.0}, {"1e2", 1.0}, {"\"1\"", 1.0}, {"true", 1.0}, {"null", 1.0}, {"", 1.0},
      {"4294967296", 1.0},             // 2^32: low bits 0
      {"4294967297", 1.5},             // 2^32 + 1: low bits 1
      {"2147483648", 1.1},             // 2^31: negative as a 32-bit number
      {"-4294967295", 1.5},            // low bits 1
      {"9223372036854775807", 1.1},    // 2^63 - 1: low bits all ones, -1
      {"9223372036854775808", 1.0},    // above 2^63 - 1
      {"18446744073709551615", 1.0},
  };
  AppState& state = start_with({"https://a.test/"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    // Every case starts from 1.25 again; otherwise each step would build on the result of the one
    // before.
    state.tabs[0].zoom = 1.25;
    // The message is put together as text so that spellings such as 1.0, 1e2 and numbers beyond
    // 64-bit signed range reach the parser exactly as written.
    const std::string member = *c.dir ? std::string(",\"dir\":") + c.dir : std::string();
    send("{\"t\":\"zoom\"" + member + "}");
    EXPECT_DOUBLE_EQ(state.tabs[0].zoom, c.expect);
    // The tab's record and the engine's view hold the zoom separately and must agree.
    EXPECT_DOUBLE_EQ(browser_.view(0).zoom(), c.expect);
  }
}

TEST_F(UiCommands, OpenTakesOnlyLowerCaseWebAddresses) {
  struct Case {
    const char* message;
    std::vector<std::string> expect_urls;
    std::size_t expect_active;
  };
  // A refused address leaves the current tab where it was and, with newTab, opens no tab. The
  // flags count only as JSON true, so "newTab":1 loads in the current tab. The javascript case
  // uses the raw string delimiter x because its text contains a parenthesis followed by a quote,
  // which would end a plain raw string early.
  const Case cases[] = {
      {R"({"t":"open","url":"https://x.test/"})", {"https://x.test/"}, 0},
      {R"({"t":"open","url":"http://x.test/"})", {"http://x.test/"}, 0},
      {R"({"t":"open","url":"HTTP://x.test/"})", {"https://a.test/"}, 0},
      {R"({"t":"open","url":"Https://x.test/"})", {"https://a.test/"}, 0},
      {R"({"t":"open","url":"file:///etc/passwd"})", {"https://a.test/"}, 0},
      {R"x({"t":"open","url":"javascript:alert(1)"})x", {"https://a.test/"}, 0},
      {R"({"t":"open","url":" https://x.test/"})", {"https://a.test/"}, 0},
      {R"({"t":"open","url":5})", {"https://a.test/"}, 0},
      {R"({"t":"open","url":"https://x.test/","newTab":true})", {"https://a.test/", "https://x.test/"}, 1},
      {R"({"t":"open","url":"https://x.test/","newTab":true,"background":true})",
       {"https://a.test/", "https://x.test/"}, 0},
      {R"({"t":"open","url":"https://x.test/","newTab":1})", {"https://x.test/"}, 0},
      {R"({"t":"open","url":"file:///x","newTab":true})", {"https://a.test/"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    FakeBrowser browser;
    browser.write_session({"https://a.test/"}, 0);
    AppState& state = browser.started();
    // Sent without make_ui_ready: the command works before the page has said "ready".
    handle_ui_message(state, c.message);
    EXPECT_EQ(browser.tab_urls(), c.expect_urls);
    EXPECT_EQ(state.active, c.expect_active);
  }
}

TEST_F(UiCommands, NewTabOpensTheHomePageOrAPrivateNewTabPage) {
  struct Case {
    const char* message;
    std::string expect_url;
    bool expect_private;
  };
  // Without a usable address a private tab gets the new-tab page, never the home page. An address
  // that is not text counts as missing, and "private" has to be JSON true, so "yes" opens an
  // ordinary tab on the home page.
  const Case cases[] = {
      {R"({"t":"newTab"})", "https://home.test/", false},
      {R"({"t":"newTab","private":true})", "https://korvel.localhost/newtab.html", true},
      {R"({"t":"newTab","url":7,"private":true})", "https://korvel.localhost/newtab.html", true},
      {R"({"t":"newTab","url":"https://x.test/","private":true})", "https://x.test/", true},
      {R"({"t":"newTab","private":"yes"})", "https://home.test/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    FakeBrowser browser;
    Settings settings;
    settings.homepage = "https://home.test/";
    settings.onboarded = true;
    // Written before started(), because the home page the command opens comes from the settings
    // loaded at start.
    browser.write_settings(settings);
    browser.write_session({"https://a.test/"}, 0);
    AppState& state = browser.started();
    handle_ui_message(state, c.message);
    ASSERT_EQ(state.tabs.size(), 2u);
    EXPECT_EQ(state.active, 1u);
    EXPECT_EQ(state.tabs[1].url, c.expect_url);
    EXPECT_EQ(state.tabs[1].is_private, c.expect_private);
    // Checks that the privacy reached the engine view's options as well, not only the tab's
    // record.
    EXPECT_EQ(browser.view(1).options().private_mode, c.expect_private);
  }
}

TEST_F(UiCommands, OverlayModes) {
  AppState& state = start_with({"https://a.test/"});
  const auto focus = [&] { return browser_.view(0).focus_count(); };

  send(R"({"t":"overlay","mode":"drawer"})");
  EXPECT_EQ(state.overlay, OverlayMode::Drawer);
  EXPECT_EQ(browser_.view(0).bounds().width, 1280 - 400) << "the tab stays visible, narrower";
  EXPECT_TRUE(browser_.view(0).visible());

  // The steps from here on build on each other: each focus count is compared with this one, so the
  // order of the messages matters.
  int before = focus();
  send(R"({"t":"overlay","mode":"none","keepFocus":true})");
  EXPECT_EQ(state.overlay, OverlayMode::None);
  EXPECT_EQ(focus(), before) << "keepFocus leaves the focus in the page";
  // The overlay is already None here, and the focus is still given back: an unknown mode is
  // handled like "none" without keepFocus.
  send(R"({"t":"overlay","mode":"weird"})");
  EXPECT_EQ(focus(), before + 1) << "any other mode returns the focus to the tab";

  // Full hides the tab, so the keyboard goes to the interface, even when asked to stay (menu ->
  // settings with the mouse left it in the hidden tab).
  const int ui_before = browser_.ui_view().focus_count();
  send(R"({"t":"overlay","mode":"full","keepFocus":true})");
  EXPECT_EQ(state.overlay, OverlayMode::Full);
  EXPECT_FALSE(browser_.view(0).visible());
  EXPECT_EQ(browser_.ui_view().focus_count(), ui_before + 1);
  EXPECT_EQ(focus(), before + 1) << "the hidden tab is not focused";
  // Throws away what the earlier modes sent, so that the next check sees only the answer to the
  // float request.
  received();
  // A float request while Full answers at once with an empty picture and changes nothing.
  const uint64_t seq = state.snapshot_seq;
  send(R"({"t":"overlay","mode":"float"})");
  EXPECT_EQ(received(), (std::vector<json>{json::parse(R"({"src":"","t":"snapshot","width":0.0})")}));
  EXPECT_EQ(state.snapshot_seq, seq);
  EXPECT_FALSE(state.pending_snapshot.has_value());

  // Otherwise a float request numbers a snapshot; a later mode cancels the wait.
  send(R"({"t":"overlay","mode":"none"})");
  send(R"({"t":"overlay","mode":"float"})");
  // Exactly one more than before: the request refused under Full used up no number.
  EXPECT_EQ(state.snapshot_seq, seq + 1);
  EXPECT_EQ(state.pending_snapshot, seq + 1);
  EXPECT_EQ(state.overlay, OverlayMode::None) << "the overlay changes only when the picture arrives";
  // A message without a mode counts as "none", which is enough to cancel the pending picture.
  send(R"({"t":"overlay"})");
  EXPECT_FALSE(state.pending_snapshot.has_value());
}

// Regression: a tab's tooltip the engine had asked for before the page dropped its titles
// showed over the tab menu; the interface page has no tooltips while a menu floats.
TEST_F(UiCommands, InterfaceTooltipsAreOffWhileAMenuFloats) {
  start_with({"https://a.test/"});
  // "float" comes before each of the other modes, so every way out of it is seen to turn the
  // tooltips back on. They go off with the request itself, without waiting for the picture.
  for (const char* mode : {"float", "none", "float", "drawer", "float", "full"}) {
    SCOPED_TRACE(mode);
    send_json({{"t", "overlay"}, {"mode", mode}});
    EXPECT_EQ(browser_.ui_view().tooltips(), std::string(mode) != "float");
  }
}

TEST_F(UiCommands, ClearDataFlags) {
  struct Case {
    const char* message;
    bool history_cleared;
    bool site_cleared;
    bool downloads_cleared;
  };
  // Only JSON true selects a part. 1, "true" and null count as not chosen, so a sloppy message
  // deletes nothing.
  const Case cases[] = {
      {R"({"t":"clearData"})", false, false, false},
      {R"({"t":"clearData","history":false,"site":false,"downloads":false})", false, false, false},
      {R"({"t":"clearData","history":1,"site":"true","downloads":null})", false, false, false},
      {R"({"t":"clearData","history":true})", true, false, false},
      {R"({"t":"clearData","site":true})", false, true, false},
      {R"({"t":"clearData","downloads":true})", false, false, true},
      {R"({"t":"clearData","history":true,"site":true,"downloads":true})", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    FakeBrowser browser;
    browser.write_session({"https://a.test/"}, 0);
    AppState& state = browser.started();
    browser.make_ui_ready();
    store_add_visit(state.store, "https://seen.test/", 100);
    state.closed_tabs = {"https://closed.test/"};
    // One running and one finished download, with only the finished one in the store, so the
    // clearing of the live list and of the saved list can be told apart.
    state.downloads.push_back(DownloadEntry{"https://f.test/a", "/d/a", kDownloadProgress, 90, 1, false, 1});
    state.downloads.push_back(DownloadEntry{"https://f.test/b", "/d/b", kDownloadDone, 91, 2, false, 2});
    state.store.downloads.push_back(SavedDownload{"https://f.test/b", "/d/b", 3});
    // Taken after the setup and used below as an index into the scripts, so the tail holds only
    // what clearData sent.
    const std::size_t before = browser.ui_messages();

    handle_ui_message(state, c.message);
    EXPECT_EQ(state.store.history.empty(), c.history_cleared);
    EXPECT_EQ(state.closed_tabs.empty(), c.history_cleared) << "the reopen stack goes with the history";
    EXPECT_EQ(browser.platform.web_context()->clears(), c.site_cleared ? 1 : 0);
    EXPECT_EQ(state.downloads.empty(), c.downloads_cleared) << "running downloads too";
    EXPECT_EQ(state.store.downloads.empty(), c.downloads_cleared);
    if (c.history_cleared) {
      EXPECT_EQ(read_file(browser.folder.path() + "/history.json"), "[]");
    }
    if (c.downloads_cleared) {
      EXPECT_EQ(read_file(browser.folder.path() + "/downloads.json"), "[]");
    }

    // Whatever was chosen, the page hears the same ending.
    std::vector<std::string> tail;
    const auto& scripts = browser.ui_view().scripts();
    for (std::size_t i = before; i < scripts.size(); ++i) tail.push_back(scripts[i]);
    // Has to be an ASSERT: with fewer than three scripts the unsigned subtractions below would
    // wrap around and index far outside the list.
    ASSERT_GE(tail.size(), 3u);
    EXPECT_EQ(tail[tail.size() - 2], R"(window.kv&&kv.recv({"t":"historyChanged"}))");
    EXPECT_EQ(tail.back(), R"(window.kv&&kv.recv({"key":"toast.cleared","t":"toast"}))");
    // rfind with position 0 tests for a prefix. The state's text starts with "active" because the
    // JSON library writes members in alphabetical order, which is also why "key" comes before "t"
    // in the toast.
    EXPECT_EQ(tail[tail.size() - 3].rfind(R"(window.kv&&kv.recv({"active":)", 0), 0u) << "the state";
  }
}

TEST_F(UiCommands, HistoryCommands) {
  AppState& state = start_with({"https://a.test/"});
  store_add_visit(state.store, "https://www.one.test/x", 100);
  store_set_visit_title(state.store, "https://www.one.test/x", "One");
  store_add_visit(state.store, "https://two.test/", 200);
  state.closed_tabs = {"https://closed.test/"};

  send(R"({"t":"history","q":"ONE"})");
  EXPECT_EQ(received(), (std::vector<json>{json::parse(
                            R"({"items":[{"count":1,"host":"one.test","last":100,"title":"One",
                                "url":"https://www.one.test/x"}],"t":"history"})")}));
  send(R"({"t":"history","q":7})");
  EXPECT_EQ(received().at(0)["items"].size(), 2u) << "a query that is no text matches everything";

  send(R"({"t":"historyRemove","url":"https://two.test/"})");
  ASSERT_EQ(state.store.history.size(), 1u);
  // Zero unsaved changes shows that the removal was written at once rather than left to a later
  // save.
  EXPECT_EQ(state.store.unsaved_history_changes, 0u) << "history.json written";
  EXPECT_NE(read_file(browser_.folder.path() + "/history.json").find("one.test"), std::string::npos);
  EXPECT_EQ(received_types(), std::vector<std::string>{"historyChanged"});

  send(R"({"t":"historyClear"})");
  EXPECT_TRUE(state.store.history.empty());
  EXPECT_EQ(read_file(browser_.folder.path() + "/history.json"), "[]");
  EXPECT_EQ(state.closed_tabs.size(), 1u) << "only clearData empties the reopen stack";
  EXPECT_EQ(received_types(), std::vector<std::string>{"historyChanged"});
}

TEST_F(UiCommands, BookmarkCommands) {
  AppState& state = start_with({"https://a.test/"});
  for (const char* url : {"https://1.test/", "https://2.test/", "https://3.test/"}) {
    // Placed in the store directly, which writes no file, so the content of bookmarks.json below
    // can come only from the commands.
    state.store.bookmarks.push_back(Bookmark{url, url, 1});
  }
  const auto urls = [&] {
    std::vector<std::string> out;
    for (const Bookmark& b : state.store.bookmarks) out.push_back(b.url);
    return out;
  };
  send(R"({"t":"bookmarkMove","url":"https://1.test/","to":99})");
  EXPECT_EQ(urls(), (std::vector<std::string>{"https://2.test/", "https://3.test/", "https://1.test/"}));
  EXPECT_NE(read_file(browser_.folder.path() + "/bookmarks.json").find("1.test"), std::string::npos);
  send(R"({"t":"bookmarkMove","url":"https://1.test/"})");
  EXPECT_EQ(urls().front(), "https://1.test/") << "a missing target is 0";
  // Covers both moves, as nothing was read after the first: one state for each command.
  EXPECT_EQ(received_types(), (std::vector<std::string>{"state", "state"}));
  send(R"({"t":"bookmarkMove","url":"https://none.test/","to":0})");
  EXPECT_EQ(received_types(), std::vector<std::string>{"state"}) << "pushed also when nothing moved";

  send(R"({"t":"bookmarkRename","url":"https://www.2.test/","title":"x"})");
  send(R"({"t":"bookmarkRename","url":"https://2.test/","title":"  Two  "})");
  // Blanks around a title are trimmed. Index 1 is 2.test because the last move restored the order
  // 1, 2, 3.
  EXPECT_EQ(state.store.bookmarks[1].title, "Two");

  state.settings.bookmarks_bar = true;
  send(R"({"t":"bookmarkRemove","url":"https://2.test/"})");
  EXPECT_EQ(urls(), (std::vector<std::string>{"https://1.test/", "https://3.test/"}));
  send(R"({"t":"bookmarkRemove","url":"https://1.test/"})");
  send(R"({"t":"bookmarkRemove","url":"https://3.test/"})");
  // The setting is still on; the bar takes up room only while there are bookmarks, so the tab has
  // to be laid out again when the last one goes.
  EXPECT_EQ(browser_.view(0).bounds().y, 88) << "the bar goes with the last bookmark";
  EXPECT_EQ(read_file(browser_.folder.path() + "/bookmarks.json"), "[]");
}

TEST_F(UiCommands, DownloadCommandsOpenOnlyFilesTheyHave) {
  AppState& state = start_with({"https://a.test/"});
  browser_.platform.system().downloads = "/home/u/Downloads";
  state.downloads.push_back(DownloadEntry{"https://f.test/a", std::nullopt, kDownloadProgress, 1, 90, false, 1});
  state.downloads.push_back(DownloadEntry{"https://f.test/b", "/home/u/Downloads/b.zip", kDownloadDone, 2, 91, false, 2});
  state.downloads.push_back(DownloadEntry{"https://f.test/c", "c.zip", kDownloadFailed, 3, 92, false, 3});
  struct Case {
    const char* message;
    std::vector<std::string> expect_opened;
  };
  // A file is opened only through the id of a known download with a path; an unknown or missing id
  // does nothing. downloadFolder opens the folder part of that path, while downloadsFolder asks
  // the system for its folder.
  const Case cases[] = {
      {R"({"t":"downloadOpen","id":1})", {}},  // no path yet
      {R"({"t":"downloadFolder","id":1})", {}},
      {R"({"t":"downloadOpen","id":9})", {}},
      {R"({"t":"downloadOpen"})", {}},
      {R"({"t":"downloadOpen","id":2})", {"/home/u/Downloads/b.zip"}},
      {R"({"t":"downloadFolder","id":2})", {"/home/u/Downloads"}},
      {R"({"t":"downloadFolder","id":3})", {}},  // a bare name has no folder
      {R"({"t":"downloadsFolder"})", {"/home/u/Downloads"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The list of opened paths keeps growing over the cases, so each compares only the part added
    // since this point.
    const std::size_t before = browser_.platform.system().opened().size();
    send(c.message);
    const auto opened = browser_.platform.system().opened();
    EXPECT_EQ(std::vector<std::string>(opened.begin() + static_cast<std::ptrdiff_t>(before), opened.end()),
              c.expect_opened);
  }
  EXPECT_TRUE(received().empty()) << "nothing is reported to the page";

  // A failure to open is ignored.
  browser_.platform.system().open_failure = "no handler";
  send(R"({"t":"downloadOpen","id":2})");
  browser_.platform.system().open_failure.reset();

  browser_.platform.system().downloads.reset();
  send(R"({"t":"downloadsFolder"})");
  // Without a system folder the command falls back to "Downloads" inside the browser's own folder.
  EXPECT_EQ(browser_.platform.system().opened().back(), browser_.folder.path() + "/Downloads");
  EXPECT_FALSE(std::filesystem::exists(browser_.folder.path() + "/Downloads")) << "not created";

  state.store.downloads.push_back(SavedDownload{"https://f.test/b", "/home/u/Downloads/b.zip", 3});
  send(R"({"t":"downloadsClear"})");
  // Of the three entries the finished and the failed one go. The saved list is emptied completely,
  // in memory and on disk.
  ASSERT_EQ(state.downloads.size(), 1u);
  EXPECT_EQ(state.downloads[0].state, kDownloadProgress) << "a running download stays";
  EXPECT_TRUE(state.store.downloads.empty());
  EXPECT_EQ(read_file(browser_.folder.path() + "/downloads.json"), "[]");
}

TEST_F(UiCommands, OnboardedWithNullSettingsStoresTheDefaults) {
  Settings settings;
  settings.theme = "light";
  settings.homepage = "https://home.test/";
  browser_.write_settings(settings);
  AppState& state = start_with({"https://a.test/"});
  state.overlay = OverlayMode::Full;

  // An explicit null means "use the defaults" and so replaces the stored light theme and home
  // page, unlike a missing member, which keeps the settings.
  send(R"({"t":"onboarded","settings":null,"extensions":["a",5,"b"]})");
  Settings expected = settings_default();
  expected.onboarded = true;
  // Comparing the serialised settings checks all the written fields at once; the second comparison
  // shows that the file holds the same text.
  EXPECT_EQ(settings_json(state.settings), settings_json(expected));
  EXPECT_EQ(read_file(browser_.folder.path() + "/settings.json"), settings_json(expected));
  EXPECT_EQ(state.overlay, OverlayMode::None);
  EXPECT_TRUE(browser_.view(0).visible());
  // No relaunch, in contrast to the change of ui_lang in a later test.
  EXPECT_TRUE(browser_.platform.system().spawned().empty());
}

TEST_F(UiCommands, OnboardedKeepsTheSettingsForOtherValues) {
  AppState& state = start_with({"https://a.test/"});
  const std::string before = settings_json(state.settings);
  // Text is neither null nor an object, so it is treated like a missing member.
  send(R"({"t":"onboarded","settings":"light"})");
  EXPECT_EQ(settings_json(state.settings), before);
  send(R"({"t":"onboarded"})");
  EXPECT_EQ(settings_json(state.settings), before);
  // An object is taken whole: what it lacks takes its default, and "onboarded" is forced on.
  send(R"({"t":"onboarded","settings":{"theme":"dark","onboarded":false}})");
  EXPECT_EQ(state.settings.theme, "dark");
  EXPECT_TRUE(state.settings.onboarded);
}

TEST_F(UiCommands, OnboardedRelaunchesWhenTheEngineArgumentsChanged) {
  AppState& state = start_with({"https://a.test/"});
  send(R"({"t":"onboarded","settings":{"ui_lang":"fr"},"extensions":["a"]})");
  EXPECT_TRUE(state.restart_needed);
  const auto spawned = browser_.platform.system().spawned();
  // A change of ui_lang is one that the engine takes at launch, so a new process is started and
  // this one ends with code 0. The system here only records both, which lets the test go on.
  ASSERT_EQ(spawned.size(), 1u);
  EXPECT_EQ(spawned[0].back(), "--after-restart");
  EXPECT_EQ(browser_.platform.system().exit_codes(), std::vector<int>{0});
}

TEST_F(UiCommands, SettingsAndRestart) {
  AppState& state = start_with({"https://a.test/"});
  send(R"({"t":"settings"})");
  EXPECT_TRUE(received().empty()) << "no member, no change";
  send(R"({"t":"settings","settings":{"theme":"light","bookmarks_bar":true}})");
  EXPECT_EQ(state.settings.theme, "light");
  EXPECT_TRUE(state.settings.bookmarks_bar);
  send(R"({"t":"restart"})");
  // Counted over both commands: the settings change relaunched nothing, so the single process
  // belongs to "restart".
  EXPECT_EQ(browser_.platform.system().spawned().size(), 1u);
  EXPECT_EQ(browser_.platform.system().exit_codes(), std::vector<int>{0});
}

TEST_F(UiCommands, ExtTabOpensOnlyWebAddressesInTheForeground) {
  AppState& state = start_with({"https://a.test/"});
  // Any address that is not a web address is dropped without opening a tab, an extension's own
  // page included.
  send(R"({"t":"extTab","url":"chrome-extension://x/page.html"})");
  send(R"({"t":"extTab","url":"FILE:///x"})");
  EXPECT_EQ(state.tabs.size(), 1u);
  send(R"({"t":"extTab","url":"https://x.test/"})");
  EXPECT_EQ(browser_.tab_urls(), (std::vector<std::string>{"https://a.test/", "https://x.test/"}));
  EXPECT_EQ(state.active, 1u);
  EXPECT_FALSE(state.tabs[1].is_private);
}

TEST_F(UiCommands, ExtPopoutCloseAnswersOnlyWhileAPanelIsOpen) {
  AppState& state = start_with({"https://a.test/"});
  send(R"({"t":"extPopoutClose"})");
  EXPECT_TRUE(received().empty());
  // The slug alone marks a panel as open, so setting it is enough; no extension has to be
  // installed.
  state.extension_panel_slug = "notes";
  send(R"({"t":"extPopoutClose"})");
  EXPECT_EQ(received_types(), std::vector<std::string>{"extPopoutClose"});
}
}  // namespace
}  // namespace kv::testing
