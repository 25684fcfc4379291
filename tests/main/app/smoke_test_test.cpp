// The self-test mode: the ready line, the tabs line, the timeout, and the whole run on the
// in-memory platform.
#include <gtest/gtest.h>

#include "../fake_browser.h"
#include "main/app/browser_main.h"
#include "main/app/smoke_test.h"

namespace kv::testing {
namespace {

constexpr const char* kUiPage = "https://korvel.localhost/chrome.html";

// Runs the whole browser with --smoke-test; the UI page says "ready" while the loop runs.
struct SmokeRun {
  FakeBrowser browser;
  // Counts the hook's calls, so a test can tell that the watchdog was started exactly once.
  int watchdogs = 0;
  int code = -1;

  // The constructor performs the whole run, so a test only reads the results afterwards.
  // before_ready is called once the loop is running, when the interface view and the home tab
  // already exist, so failures armed there hit only the two test tabs.
  explicit SmokeRun(std::function<void(platform::fake::FakePlatform&)> before_ready = nullptr) {
    browser.add_args({"--smoke-test"});
    auto& platform = browser.platform;
    platform.while_running = [&platform, before_ready] {
      if (before_ready) before_ready(platform);
      auto* ui = platform.view_showing(kUiPage);
      ASSERT_NE(ui, nullptr);
      ui->fire_message(kUiPage, R"({"t":"ready"})");
      platform.pump();
    };
    BrowserHooks hooks;
    // Counting takes the place of the real watchdog, so no timeout can end the run or add an exit
    // code.
    hooks.start_watchdog = [this](platform::System&) { ++watchdogs; };
    code = run_browser(platform, hooks);
  }
  platform::fake::FakeSystem& system() { return browser.platform.system(); }
};

TEST(SmokeTest, ReadyOpensBothTabsPrintsTheLineAndExitsZero) {
  SmokeRun run;
  EXPECT_EQ(run.watchdogs, 1) << "the watchdog starts first";
  EXPECT_EQ(run.system().exit_codes(), std::vector<int>{0});
  EXPECT_EQ(run.system().stdout_text(), "smoke-test: ready 0.1.5 linux x86_64\n");
  EXPECT_EQ(run.system().stderr_text(), "");
  // The interface view (made without its page), the home tab of start-up, then the normal and the
  // private test tabs.
  std::vector<std::string> made;
  for (const std::string& entry : run.browser.platform.log()) {
    if (entry.rfind("create_web_view", 0) == 0) made.push_back(entry);
  }
  const std::string home = "create_web_view https://korvel.localhost/newtab.html";
  // The first entry ends in a space because no address follows it. Comparing the whole list fixes
  // the order as well as the number of views.
  EXPECT_EQ(made, (std::vector<std::string>{"create_web_view ", home, home, home + " private"}));
}

TEST(SmokeTest, PrivateTabsFailingAlone) {
  // The failure is armed after start-up, so the normal test tab still opens and is printed as
  // None, while the private one is printed as Some with its error. One failed tab is enough for
  // code 1 and no ready line.
  SmokeRun run([](auto& platform) { platform.fail_private_web_views("private mode unavailable"); });
  EXPECT_EQ(run.system().exit_codes(), std::vector<int>{1});
  EXPECT_EQ(run.system().stderr_text(), "smoke-test: tabs None Some(private mode unavailable)\n");
  EXPECT_EQ(run.system().stdout_text(), "");
}

TEST(SmokeTest, BothTabsFailingAreBothReported) {
  SmokeRun run([](auto& platform) { platform.fail_all_web_views("renderer gone"); });
  EXPECT_EQ(run.system().exit_codes(), std::vector<int>{1});
  EXPECT_EQ(run.system().stderr_text(), "smoke-test: tabs Some(renderer gone) Some(renderer gone)\n")
      << "the private tab is tried even after the normal one failed";
}

TEST(SmokeTest, NoContentTabsAtAllFailsAtStartupWithoutATabsLine) {
  FakeBrowser browser;
  browser.add_args({"--smoke-test"});
  // One creation is allowed, and the interface view uses it. The home tab is the second and fails,
  // so start-up ends before the loop and ready never arrives.
  browser.platform.fail_web_views_after(1, "cannot create tab");
  BrowserHooks hooks;
  hooks.start_watchdog = [](platform::System&) {};
  EXPECT_EQ(run_browser(browser.platform, hooks), 1);
  EXPECT_EQ(browser.platform.system().stderr_text(), "Korvel Browser: cannot create tab\n");
  EXPECT_EQ(browser.platform.system().exit_codes(), std::vector<int>{1});
}

TEST(SmokeTest, RestoredTabsComeFirstAndTheTestTabsGoAfterTheActiveOne) {
  FakeBrowser browser;
  browser.add_args({"--smoke-test"});
  browser.write_session({"https://a.test/", "https://b.test/", "https://c.test/"}, 0);
  AppState& state = browser.started();
  // Called directly, without the loop or a ready message, so the state can be examined straight
  // after the tabs are made.
  run_smoke_test_ready(state);
  const std::string home = "https://korvel.localhost/newtab.html";
  EXPECT_EQ(browser.tab_urls(), (std::vector<std::string>{"https://a.test/", home, home, "https://b.test/",
                                                          "https://c.test/"}));
  EXPECT_EQ(state.active, 0u) << "the test tabs open in the background";
  // With tab 0 active, the normal tab goes to index 1; the private one then also goes to index 1
  // and pushes the normal one to 2.
  EXPECT_TRUE(state.tabs[1].is_private) << "each is inserted after the active tab";
  EXPECT_FALSE(state.ui_ready) << "the normal effects of ready do not happen";
}

TEST(SmokeTest, WatchdogReportsTheTimeoutAndExitsTwo) {
  platform::fake::FakeSystem system;
  // A limit of zero seconds avoids a real wait. The fake system records the exit code instead of
  // ending the process, so the call returns to the test.
  smoke_test_watchdog(system, std::chrono::seconds(0));
  EXPECT_EQ(system.stderr_text(), "smoke-test: timeout\n");
  EXPECT_EQ(system.exit_codes(), std::vector<int>{2});
}

TEST(SmokeTest, ReadyWithoutTheFlagIsTheNormalStart) {
  FakeBrowser browser;
  AppState& state = browser.started();
  const std::size_t views = browser.platform.views().size();
  browser.ui_view().fire_message(kUiPage, R"({"t":"ready"})");
  browser.loop->run(state);
  EXPECT_TRUE(state.ui_ready);
  EXPECT_EQ(browser.platform.views().size(), views) << "no test tabs";
  EXPECT_TRUE(browser.platform.system().exit_codes().empty());
  EXPECT_EQ(state.overlay, OverlayMode::Full) << "a user not yet onboarded gets the onboarding";
  // Calling back() on an empty list is undefined, so the test stops here if no script was sent.
  ASSERT_FALSE(browser.ui_view().scripts().empty());
  EXPECT_NE(browser.ui_view().scripts().back().find("\"t\":\"onboarding\""), std::string::npos);
}

}  // namespace
}  // namespace kv::testing
