// Start-up: which tabs open in which order, what the window and UI web view are made with, and
// the failures that stop the browser.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "../fake_browser.h"
#include "main/app/browser_main.h"
#include "main/app/exit_saving.h"
#include "main/loop/user_event_handler.h"
#include "store/session.h"
#include "main/app/internal_urls.h"
#include "main/ui/browser_actions.h"
#include "main/ui/ui_commands.h"

namespace kv::testing {
namespace {

std::vector<std::string> addresses(const char* prefix, int count) {
  std::vector<std::string> urls;
  for (int i = 0; i < count; ++i) urls.push_back(std::string(prefix) + std::to_string(i) + "/");
  return urls;
}

TEST(Startup, TabsOpenFromSessionAndStartupAddresses) {
  struct Case {
    const char* name;
    // nullopt writes no session at all, while an empty vector writes a session without tabs. Both
    // must lead to the home tab.
    std::optional<std::vector<std::string>> session;
    // May lie past the end of the session: 7 with three saved tabs must activate index 2.
    uint64_t session_active;
    bool restore;
    std::vector<std::string> startup;
    std::vector<std::string> expect_urls;
    // With start-up addresses the last one opened is active: a and b restored with b active, then
    // x and y, puts x at 2 and y at 3, so 3 is expected.
    std::size_t expect_active;
  };
  const std::string home = newtab_page_url();
  const Case cases[] = {
      {"first start with no files", std::nullopt, 0, true, {}, {home}, 0},
      {"restore off: the session is read but not used",
       std::vector<std::string>{"https://a.test/", "https://b.test/", "https://c.test/"}, 1, false, {}, {home}, 0},
      {"session order and active index",
       std::vector<std::string>{"https://a.test/", "https://b.test/", "https://c.test/", "https://d.test/"}, 2, true,
       {}, {"https://a.test/", "https://b.test/", "https://c.test/", "https://d.test/"}, 2},
      {"active index past the end activates the last",
       std::vector<std::string>{"https://a.test/", "https://b.test/", "https://c.test/"}, 7, true, {},
       {"https://a.test/", "https://b.test/", "https://c.test/"}, 2},
      {"start-up addresses go after the active restored tab",
       std::vector<std::string>{"https://a.test/", "https://b.test/"}, 1, true, {"https://x.test/", "https://y.test/"},
       {"https://a.test/", "https://b.test/", "https://x.test/", "https://y.test/"}, 3},
      {"start-up addresses are inserted after the restored active tab, not at the end",
       std::vector<std::string>{"https://a.test/", "https://b.test/", "https://c.test/"}, 0, true, {"https://x.test/"},
       {"https://a.test/", "https://x.test/", "https://b.test/", "https://c.test/"}, 1},
      {"start-up addresses alone, no home tab", std::nullopt, 0, true, {"https://x.test/", "https://y.test/"},
       {"https://x.test/", "https://y.test/"}, 1},
      {"an empty session counts as none", std::vector<std::string>{}, 0, true, {}, {home}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBrowser browser;
    Settings settings;
    settings.restore_session = c.restore;
    // Settings and session are written before started(), because start-up is what reads them.
    browser.write_settings(settings);
    if (c.session) browser.write_session(*c.session, c.session_active);
    AppState& state = browser.started(c.startup);
    EXPECT_EQ(browser.tab_urls(), c.expect_urls);
    EXPECT_EQ(state.active, c.expect_active);
    // Exactly the active tab is shown after the first layout.
    for (std::size_t i = 0; i < state.tabs.size(); ++i) EXPECT_EQ(browser.view(i).visible(), i == c.expect_active);
  }
}

// The engine's first load waits for the GL driver, and its process starts first: the shown
// tab's page is asked for before the interface page, whose view is made first, without it.
TEST(Startup, TheShownTabsPageLoadsBeforeTheInterfacePage) {
  struct Case {
    const char* name;
    std::vector<std::string> session;
    std::vector<std::string> startup;
    std::string shown;
  };
  const Case cases[] = {
      {"first start", {}, {}, newtab_page_url()},
      {"a start-up address", {}, {"https://x.test/"}, "https://x.test/"},
      {"a restored session", {"https://a.test/", "https://b.test/", "https://c.test/"}, {}, "https://b.test/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBrowser browser;
    if (!c.session.empty()) browser.write_session(c.session, 1);
    browser.started(c.startup);
    const auto& log = browser.platform.log();
    const auto at = [&](const std::string& entry) { return std::find(log.begin(), log.end(), entry); };
    // The trailing space is part of the entry: the view is created with an empty address.
    const auto ui_view = at("create_web_view ");
    // A tab's address may be given when its view is made or by a later navigate. Either entry
    // counts as asking for the page, and the earliest one is taken.
    const auto tab_page = std::find_if(log.begin(), log.end(), [&](const std::string& entry) {
      return entry == "create_web_view " + c.shown || entry == "navigate " + c.shown;
    });
    const auto ui_page = at("navigate https://korvel.localhost/chrome.html");
    // All three entries must exist before their positions are compared. A missing one would be
    // log.end(), which lies after every real entry and could let an order check pass by accident.
    ASSERT_NE(ui_view, log.end());
    ASSERT_NE(tab_page, log.end());
    ASSERT_NE(ui_page, log.end());
    EXPECT_LT(ui_view, tab_page) << "the interface view is there for the tabs";
    EXPECT_LT(tab_page, ui_page);
    EXPECT_EQ(std::count(log.begin(), log.end(), *ui_page), 1) << "the interface page loads once";
  }
}

// Regression: with a page (a home page, a restored session) as the active tab, nothing had the
// keyboard after start-up, and no chord worked until the user clicked into the page.
TEST(Startup, TheActivePageHasTheKeyboardFromTheStart) {
  struct Case {
    const char* why;
    std::vector<std::string> session;
    std::string homepage;
    // False where the keyboard belongs to the interface page, whose address field takes it on the
    // new-tab page.
    bool page_focused;
  } cases[] = {
      {"restored session", {"https://a.test/", "https://b.test/"}, "", true},
      {"home page", {}, "https://home.test/", true},
      {"new-tab page: the address field gets it at ready", {}, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeBrowser browser;
    Settings settings;
    // A user not yet onboarded gets the full overlay at ready, so this keeps onboarding out of the
    // focus checks.
    settings.onboarded = true;
    settings.homepage = c.homepage;
    browser.write_settings(settings);
    if (!c.session.empty()) browser.write_session(c.session, 1);
    AppState& state = browser.started();
    auto& active = browser.view(state.active);
    EXPECT_EQ(active.focus_count() > 0, c.page_focused) << "at start-up";
    // Both counters are read just before ready, so the checks below measure only the focus that
    // ready itself gives.
    const int before = active.focus_count();
    const int ui_before = browser.ui_view().focus_count();
    handle_ui_message(state, R"({"t":"ready"})");
    if (c.page_focused) {
      EXPECT_EQ(active.focus_count(), before + 1) << "at ready";
    } else {
      EXPECT_EQ(browser.ui_view().focus_count(), ui_before + 1) << "at ready";
    }
  }
}

// Regression: Ctrl+, pressed in the first tab before the interface page had loaded was lost (the
// page drops what comes before "ready"); it now opens the settings once the page is ready.
TEST(Startup, APageActionAskedBeforeReadyRunsAtReady) {
  FakeBrowser browser;
  Settings settings;
  settings.onboarded = true;
  browser.write_settings(settings);
  browser.write_session({"https://a.test/"}, 0);
  AppState& state = browser.started();
  // The interface has not sent ready yet, so the action has to be held until it does.
  run_action(state, "settings");
  const int ui_before = browser.ui_view().focus_count();
  const int tab_before = browser.view(0).focus_count();
  // Marks where the script list ends now, so that only scripts sent during ready are searched
  // below.
  const std::size_t scripts_before = browser.ui_view().scripts().size();
  handle_ui_message(state, R"({"t":"ready"})");
  const auto& scripts = browser.ui_view().scripts();
  std::vector<std::string> actions;
  // Other scripts may go out at ready too, so only those of type action are collected. Comparing
  // the full list then also catches an action sent twice.
  for (std::size_t i = scripts_before; i < scripts.size(); ++i) {
    if (scripts[i].find(R"("t":"action")") != std::string::npos) actions.push_back(scripts[i]);
  }
  EXPECT_EQ(actions, std::vector<std::string>{R"(window.kv&&kv.recv({"a":"settings","t":"action"}))"});
  EXPECT_EQ(browser.ui_view().focus_count(), ui_before + 1);
  // A plain ready focuses the active page. Here the held action must win, because focusing the
  // page as well would take the keyboard away from the settings just opened.
  EXPECT_EQ(browser.view(0).focus_count(), tab_before) << "the keyboard stays with the interface";
  // Asked once, run once.
  handle_ui_message(state, R"({"t":"ready"})");
  // The second ready finds no held action and focuses the page as usual, which shows that the
  // first one cleared it.
  EXPECT_EQ(browser.view(0).focus_count(), tab_before + 1);
}

TEST(Startup, SixtySavedTabsRestoreTheFirstFifty) {
  FakeBrowser browser;
  const auto saved = addresses("https://site", 60);
  // Index 55 is valid among the sixty saved tabs but past the fifty that are kept, so the active
  // tab must fall back to the last restored one, 49.
  browser.write_session(saved, 55);
  AppState& state = browser.started();
  ASSERT_EQ(state.tabs.size(), 50u);
  EXPECT_EQ(browser.tab_urls(), std::vector<std::string>(saved.begin(), saved.begin() + 50));
  EXPECT_EQ(state.active, 49u);
  // Ids count up from 1 in creation order and are never shared.
  for (std::size_t i = 0; i < state.tabs.size(); ++i) EXPECT_EQ(state.tabs[i].id, i + 1);
  // Fifty tabs use the ids 1 to 50, so the next is 51. A reused id would make messages that name a
  // tab by id ambiguous.
  EXPECT_EQ(state.next_id, 51u);
}

// A large session must not load every page (and start a web process for each) at start-up:
// only the tab shown first loads; each other one loads its own address when first shown, and
// until then it keeps its place and address in the session exactly.
TEST(Startup, RestoredBackgroundTabsLoadWhenFirstShown) {
  FakeBrowser browser;
  const std::vector<std::string> saved = {"https://a.test/", "https://b.test/", "https://c.test/"};
  browser.write_session(saved, 1);
  AppState& state = browser.started();
  ASSERT_EQ(state.tabs.size(), 3u);
  EXPECT_EQ(browser.view(1).navigations(), std::vector<std::string>{"https://b.test/"});
  for (std::size_t i : {0u, 2u}) {
    SCOPED_TRACE(i);
    // The view of a background tab already exists; only its navigation is put off.
    EXPECT_TRUE(browser.view(i).navigations().empty());
    EXPECT_FALSE(state.tabs[i].loading) << "no spinner for a page that is not loading";
  }
  // A tab whose view has not navigated must still give its saved address, otherwise a save at this
  // point would lose a.test and c.test.
  EXPECT_EQ(session_from_tabs(state), (Session{saved, 1}));

  // Messages name a tab by id, not by index: id 3 is the tab at index 2, since ids count from 1.
  handle_user_event(state, UiMessage{R"({"t":"activate","id":3})"});
  ASSERT_EQ(state.active, 2u);
  EXPECT_EQ(browser.view(2).navigations(), std::vector<std::string>{"https://c.test/"});
  EXPECT_TRUE(state.tabs[2].loading);
  // Leaving the tab and coming back to it is what would reveal a second load.
  handle_user_event(state, UiMessage{R"({"t":"activate","id":2})"});
  handle_user_event(state, UiMessage{R"({"t":"activate","id":3})"});
  EXPECT_EQ(browser.view(2).navigations().size(), 1u) << "a tab loads once, when first shown";
  EXPECT_TRUE(browser.view(0).navigations().empty());
  // Only the active index differs from the saved session; the first tab, still not loaded, keeps
  // its place and address.
  EXPECT_EQ(session_from_tabs(state), (Session{saved, 2}));
}

TEST(Startup, RecordStartsWithTheDocumentedValues) {
  FakeBrowser browser;
  AppState& state = browser.started();
  EXPECT_EQ(state.update_state, nlohmann::json({{"status", "idle"}}));
  EXPECT_EQ(state.overlay, OverlayMode::None);
  EXPECT_FALSE(state.ui_ready);
  // Start-up refreshes the new-tab data: the default look and no tiles.
  EXPECT_EQ(state.newtab_data->get(),
            R"({"accent":"korvel","favicons":true,"lang":"","theme":"dark","tiles":[]})");
  EXPECT_EQ(std::string(state.catalog_status), "idle");
  EXPECT_EQ(state.browser_args, "--disable-features=msWebOOUI,msPdfOOUI");
  auto* context = browser.platform.web_context();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->options().user_data_folder, browser.folder.path() + "/WebView");
  // Compared with the state and not with the literal, so the recorded arguments and those given to
  // the engine cannot drift apart.
  EXPECT_EQ(context->options().browser_args, state.browser_args);
  EXPECT_TRUE(context->options().extensions_enabled);

  auto& window = *browser.platform.window();
  EXPECT_EQ(window.options().title, "Korvel Browser");
  EXPECT_EQ(window.options().width, 1280);
  EXPECT_EQ(window.options().height, 820);
  EXPECT_EQ(window.options().min_width, 640);
  EXPECT_EQ(window.options().min_height, 420);

  auto& ui = browser.ui_view();
  EXPECT_EQ(ui.navigations(), std::vector<std::string>{"https://korvel.localhost/chrome.html"});
  EXPECT_EQ(ui.options().message_world, platform::MessageWorld::Page);
  // With no overlay the interface covers only a strip at the top: the full window width of 1280
  // and a height of 88.
  EXPECT_EQ(ui.bounds(), (platform::Rect{0, 0, 1280, 88}));
  EXPECT_TRUE(ui.visible());
  // Content tabs run their hook in the isolated world, never the page's.
  EXPECT_EQ(browser.view(0).options().message_world, platform::MessageWorld::Isolated);
  EXPECT_TRUE(browser.view(0).options().startup_script.has_value());
  // Only the interface page drops the engine's heavier features; web content keeps them.
  EXPECT_TRUE(ui.options().lightweight);
  EXPECT_FALSE(browser.view(0).options().lightweight);
}

TEST(Startup, PackagedAppStartsWithTheStoreStatus) {
  FakeBrowser browser;
  // Set before started(), since the update status is chosen during start-up.
  browser.platform.system().packaged = true;
  EXPECT_EQ(browser.started().update_state, nlohmann::json({{"status", "store"}}));
}

TEST(Startup, ThemeSettingColoursWindowAndUiPage) {
  struct Case {
    const char* theme;
    // In the light and dark cases the desktop has the opposite theme, so a start that ignored the
    // setting and followed the desktop would fail.
    platform::Theme desktop;
    platform::ThemePreference window_theme;
    platform::Rgba window_background;
    // Kept apart from the window's colour because the two can differ: with the system theme on a
    // light desktop the window is light while the interface page starts dark.
    platform::Rgba ui_background;
  };
  const platform::Rgba dark{3, 3, 8, 255};
  const platform::Rgba light{246, 246, 250, 255};
  const Case cases[] = {
      {"system", platform::Theme::Light, platform::ThemePreference::System, light, dark},
      {"system", platform::Theme::Dark, platform::ThemePreference::System, dark, dark},
      {"light", platform::Theme::Dark, platform::ThemePreference::Light, light, light},
      {"dark", platform::Theme::Light, platform::ThemePreference::Dark, dark, dark},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.theme) + (c.desktop == platform::Theme::Dark ? " on a dark desktop" : " on a light one"));
    FakeBrowser browser;
    Settings settings;
    settings.theme = c.theme;
    browser.write_settings(settings);
    browser.platform.desktop_theme = c.desktop;
    browser.started();
    auto& window = *browser.platform.window();
    EXPECT_EQ(window.options().theme, c.window_theme);
    EXPECT_EQ(window.background(), c.window_background);
    EXPECT_GE(window.repaints(), 1);
    EXPECT_EQ(browser.ui_view().background(), c.ui_background);
    EXPECT_EQ(browser.view(0).background(), c.ui_background) << "tabs follow the same rule as the page";
  }
}

struct FatalCase {
  const char* name;
  std::function<void(platform::fake::FakePlatform&)> arm;
  const char* expect_stderr;
};

// Each case fails one step later than the one before: the window, then the interface view, then
// the home tab, where one view is allowed first so that the interface succeeds. Whatever was made
// before the failure has to be released again.
TEST(Startup, FatalFailuresReportAndExitWithOne) {
  const FatalCase cases[] = {
      {"main window", [](auto& p) { p.window_failure = "cannot open display"; },
       "Korvel Browser: cannot open display\n"},
      {"UI web view", [](auto& p) { p.fail_all_web_views("web view runtime missing"); },
       "Korvel Browser: web view runtime missing\n"},
      {"home tab", [](auto& p) { p.fail_web_views_after(1, "renderer crashed"); },
       "Korvel Browser: renderer crashed\n"},
  };
  for (const FatalCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBrowser browser;
    c.arm(browser.platform);
    const int code = run_browser(browser.platform);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(browser.platform.system().exit_codes(), std::vector<int>{1});
    EXPECT_EQ(browser.platform.system().stderr_text(), c.expect_stderr);
    EXPECT_EQ(browser.platform.system().stdout_text(), "");
    EXPECT_EQ(browser.platform.run_loop_calls(), 0) << "the loop never runs";
    EXPECT_TRUE(browser.platform.views().empty()) << "no web view is left";
    const auto& log = browser.platform.log();
    // If the window was never made there is nothing to release, and the order check does not
    // apply.
    if (std::find(log.begin(), log.end(), "create_window Korvel Browser") != log.end()) {
      const auto window_gone = std::find(log.begin(), log.end(), "destroy_window");
      ASSERT_NE(window_gone, log.end()) << "the window is released";
      // Walks from the window's destruction to the end of the log, where a web view destroyed
      // later would have outlived the window that holds it.
      for (auto it = window_gone; it != log.end(); ++it) {
        EXPECT_NE(it->rfind("destroy_web_view", 0), 0u) << "web views go before the window";
      }
    }
  }
}

TEST(Startup, FailingRestoredTabStopsStartupAndReleasesWhatWasMade) {
  FakeBrowser browser;
  browser.write_session({"https://a.test/", "https://b.test/", "https://c.test/"}, 0);
  // UI web view and two restored tabs succeed, the third fails.
  browser.platform.fail_web_views_after(3, "out of memory");
  // start() hands back the error, so the failure can be examined without going through run_browser
  // and its exit code.
  const auto error = browser.start();
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(*error, "out of memory");
  EXPECT_TRUE(browser.platform.views().empty());
  // As this is the log's very last entry, a view destroyed after the window would show up here.
  EXPECT_EQ(browser.platform.log().back(), "destroy_window") << "the window goes last";
}

TEST(Startup, DataFolderIsCreatedForTheOwnerOnly) {
  FakeBrowser browser;
  const std::string profile = browser.folder.path() + "/nested/profile";
  // Replaces the whole argument list, so this is the only profile choice the browser sees.
  // Start-up has to create both levels of the path.
  browser.platform.system().arguments = {"--profile", profile};
  browser.started();
  const auto perms = std::filesystem::status(profile).permissions();
  // Masking with perms::all drops the set-id and sticky bits, which a new folder may take from its
  // parent. The rest must be exactly 0700, with nothing for group or others.
  EXPECT_EQ(perms & std::filesystem::perms::all, std::filesystem::perms::owner_all);
}

}  // namespace
}  // namespace kv::testing
