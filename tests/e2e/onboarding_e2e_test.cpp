// The first-run onboarding in the real window, driven by real keys (xdotool) and nothing else: no
// click gives the page the keyboard. The content tab is hidden while the onboarding covers the
// window, so the test page reports being hidden and being shown again; the finished choice shows
// in settings.json, read byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "browser_process.h"
#include "local_http_server.h"
#include "real_keys.h"
#include "store/settings.h"
#include "x11_close.h"

namespace kv::e2e {
namespace {

using std::chrono::seconds;

constexpr seconds kStartLimit{120};
constexpr seconds kStepLimit{20};
constexpr int kKeyDelayMs = 120;
// The browser's default window width; the clicks below are placed for it.
constexpr int kWindowWidth = 1280;

// The steps of a fresh profile on an engine without extensions: welcome, import, look, search,
// languages, privacy and done.
constexpr int kSteps = 7;

// Reports its load and every change of its visibility, with the state it is in, and each new
// width (a drawer makes it narrower).
const char* const kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>a</title></head><body><script>\n"
    "fetch('/seen?' + document.visibilityState + '&');\n"
    "addEventListener('resize', function () { fetch('/width?' + innerWidth + '&'); });\n"
    "document.addEventListener('visibilitychange', function () {\n"
    "  fetch('/vis?' + document.visibilityState + '&');\n"
    "});\n"
    "</script></body></html>";

// One start of the browser with a page server of its own, so each start counts its own reports.
struct BrowserRun {
  LocalHttpServer server{{{"/a.html", {"text/html; charset=utf-8", kPage}}}};

  // The onboarding covers the page: it loaded hidden or was hidden once.
  bool onboarding_shown(seconds limit) {
    return poll_until([&] {
      return server.wait_for_count("/seen?hidden&", 1, seconds(0)) ||
             server.wait_for_count("/vis?hidden&", 1, seconds(0));
    }, limit);
  }
  // The page is covered (the settings hide it) for the `times`-th time.
  bool covered(std::size_t times, seconds limit) { return server.wait_for_count("/vis?hidden&", times, limit); }
  // The page shows for the `times`-th time after having been covered.
  bool uncovered(std::size_t times) { return server.wait_for_count("/vis?visible&", times, kStepLimit); }
  // Loaded and showing, with the number of times it became visible so far.
  std::optional<std::size_t> shown(seconds limit) {
    if (!server.wait_for_count("/seen?", 1, limit)) return std::nullopt;
    if (server.wait_for_count("/seen?visible&", 1, seconds(0))) return 0;
    if (server.wait_for_count("/vis?visible&", 1, limit)) return 1;
    return std::nullopt;
  }
};

class OnboardingE2e : public RealKeysTest {
 protected:
  OnboardingE2e() : RealKeysTest({}) {}

  // Every key below is pressed once: a key pressed once must work once.
  bool press_once(const std::string& keys) { return press(keys, kKeyDelayMs); }
};

// A fresh profile: the onboarding covers the window and takes the keyboard at once, so Return
// walks it to the end; the language the system gave stays unstored, nothing needs a restart, and
// the next start goes straight to the page.
TEST_F(OnboardingE2e, RealKeysWalkAFreshProfileThroughOnboardingOnce) {
  Settings expected = settings_default();
  expected.onboarded = true;
  {
    BrowserRun run;
    BrowserProcess browser({"--profile", profile_, run.server.url("/a.html")});
    ASSERT_TRUE(browser.started());
    ASSERT_TRUE(run.onboarding_shown(kStartLimit)) << "no onboarding\n" << browser.stderr_text();
    ASSERT_TRUE(focus_window(browser.pid(), kStartLimit));
    // Return presses the focused Next on each step, then Finish, which shows the page again.
    std::string returns;
    for (int step = 0; step < kSteps; ++step) returns += " Return";
    ASSERT_TRUE(press_once(returns));
    ASSERT_TRUE(run.uncovered(1)) << "the keys did not reach the onboarding";
    EXPECT_TRUE(poll_until([&] { return file_text(profile_ + "/settings.json") == settings_json(expected); },
                           kStepLimit))
        << file_text(profile_ + "/settings.json").value_or("(no file)");
    EXPECT_EQ(close_browser(browser), std::optional<int>(0)) << "finishing needed no restart\n"
                                                             << browser.stderr_text();
  }
  // Onboarding would swallow both keys; without it Ctrl+, covers the page and Escape uncovers it.
  // Ctrl+, may come before the interface page has loaded: it is kept until then.
  BrowserRun run;
  BrowserProcess again({"--profile", profile_, run.server.url("/a.html")});
  ASSERT_TRUE(again.started());
  const std::optional<std::size_t> shows = run.shown(kStartLimit);
  ASSERT_TRUE(shows) << again.stderr_text();
  ASSERT_TRUE(focus_window(again.pid(), kStartLimit));
  ASSERT_TRUE(press_once("ctrl+comma"));
  ASSERT_TRUE(run.covered(1, kStepLimit)) << "Ctrl+, showed nothing";
  ASSERT_TRUE(press_once("Escape"));
  EXPECT_TRUE(run.uncovered(*shows + 1)) << "Escape did not close the settings";
  EXPECT_EQ(close_browser(again), std::optional<int>(0)) << again.stderr_text();
  EXPECT_EQ(file_text(profile_ + "/settings.json"), settings_json(expected));
}

// Regression: Menu -> Settings with the mouse, then Escape, left the settings open, and after
// About -> "Run again" Return did not press Next: closing the drawer (or the settings) on the way
// gave the keyboard to the tab the page then hid. At the default window size: the menu button at
// the right of the navigation bar, Settings the last item of the menu, About the last section.
TEST_F(OnboardingE2e, AfterMouseClicksTheKeyboardWorksAtOnce) {
  std::ofstream(profile_ + "/settings.json", std::ios::binary) << "{\"onboarded\": true}";
  BrowserRun run;
  BrowserProcess browser({"--profile", profile_, run.server.url("/a.html")});
  ASSERT_TRUE(browser.started());
  const std::optional<std::size_t> shows = run.shown(kStartLimit);
  ASSERT_TRUE(shows) << browser.stderr_text();
  ASSERT_TRUE(focus_window(browser.pid(), kStartLimit));
  const auto click = [&](int x, int y) {
    return run_command("bash -c 'w=$(xdotool search --pid " + std::to_string(browser.pid()) +
                       " --onlyvisible | head -1); xdotool mousemove --window $w " + std::to_string(x) + " " +
                       std::to_string(y) + " click 1' >/dev/null 2>&1");
  };
  // The drawer narrows the page by its 400 px. A click before the interface page has drawn
  // itself falls on nothing: only then, 5 s later, is the button clicked again.
  const std::string narrowed = "/width?" + std::to_string(kWindowWidth - 400) + "&";
  bool opened = false;
  for (int tries = 0; tries < 12 && !opened; ++tries) {
    ASSERT_TRUE(click(1243, 67));
    opened = run.server.wait_for_count(narrowed, 1, seconds(5));
  }
  ASSERT_TRUE(opened) << "the menu did not open";
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  ASSERT_TRUE(click(959, 642));
  ASSERT_TRUE(run.covered(1, kStepLimit)) << "the menu's Settings showed nothing";
  ASSERT_TRUE(press_once("Escape"));
  ASSERT_TRUE(run.uncovered(*shows + 1)) << "one Escape did not close the settings";

  ASSERT_TRUE(press_once("ctrl+comma"));
  ASSERT_TRUE(run.covered(2, kStepLimit)) << "Ctrl+, showed nothing";
  // The settings page is drawn by now: the clicks wait only for the page to draw each answer.
  ASSERT_TRUE(click(75, 394));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(click(996, 268));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // The keyboard is on Next: Shift+Tab reaches Skip, and Return on it ends the onboarding.
  ASSERT_TRUE(press_once("shift+Tab Return"));
  EXPECT_TRUE(run.uncovered(*shows + 2)) << "the keys did not reach the onboarding started by the mouse";
  EXPECT_EQ(close_browser(browser), std::optional<int>(0)) << browser.stderr_text();
}

}  // namespace
}  // namespace kv::e2e
