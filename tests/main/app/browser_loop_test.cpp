// The whole run on the in-memory platform: the loop handles start-up's events, a close request
// ends it with code 0, and posts after the end hand their event back.
#include <gtest/gtest.h>

#include "../fake_browser.h"
#include "main/app/browser_main.h"

namespace kv::testing {
namespace {

TEST(BrowserLoop, CloseRequestEndsTheLoopWithZero) {
  FakeBrowser browser;
  browser.add_args({"https://a.test/", "https://b.test/"});
  bool closed_late = false;
  browser.platform.while_running = [&] {
    auto& platform = browser.platform;
    auto* tab = platform.view_showing("https://b.test/");
    ASSERT_NE(tab, nullptr);
    tab->fire_title_changed("Title");
    platform.pump();
    platform.window()->request_close();
    // Events after the close request are not handled.
    tab->fire_title_changed("Later");
    platform.pump();
    closed_late = platform.quit_requested();
  };
  const int code = run_browser(browser.platform);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(closed_late);
  EXPECT_TRUE(browser.platform.system().exit_codes().empty()) << "the loop's end is the exit";
  EXPECT_EQ(browser.platform.log().back(), "destroy_window") << "the state is released at the end";
  // The close request saved the session of the start-up tabs, the active one last.
  EXPECT_EQ(load_session(browser.folder.path()), (Session{{"https://a.test/", "https://b.test/"}, 1}));
}

TEST(BrowserLoop, EventsPostedDuringStartupAreHandledInOrderOnceTheLoopRuns) {
  FakeBrowser browser;
  AppState& state = browser.started({"https://a.test/"});
  const uint64_t id = state.tabs[0].id;
  EXPECT_FALSE(state.proxy.post(TitleChanged{"first", id}));
  EXPECT_FALSE(state.proxy.post(TitleChanged{"second", id}));
  browser.platform.pump();
  EXPECT_EQ(state.tabs[0].title, "") << "nothing is handled before the loop runs";
  browser.loop->run(state);
  EXPECT_EQ(state.tabs[0].title, "second");
  browser.loop->close();
  const auto back = state.proxy.post(TitleChanged{"third", id});
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(std::get<TitleChanged>(*back).title, "third");
}

// Regression: a wake-up still pending when the loop went away ran the drain of a destroyed loop.
TEST(BrowserLoop, PendingWakeUpAfterTheLoopEndedReachesNothing) {
  FakeBrowser browser;
  AppState& state = browser.started();
  EventProxy proxy = state.proxy;
  EXPECT_FALSE(proxy.post(DeferredTick{}));
  browser.state.reset();
  browser.loop.reset();
  EXPECT_EQ(browser.platform.pump(), 1) << "the wake-up runs and finds no loop";
  EXPECT_TRUE(proxy.post(DeferredTick{}).has_value());
}

}  // namespace
}  // namespace kv::testing
