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

// The steps of a fresh profile on an engine without extensions: welcome, import, look, search,
// languages, privacy and done.
constexpr int kSteps = 7;

// Reports its load, each time it is hidden, and each time it shows again after being hidden.
const char* const kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>a</title></head><body><script>\n"
    "var wasHidden = false;\n"
    "function report() {\n"
    "  if (document.visibilityState === 'hidden') { wasHidden = true; fetch('/hidden?'); }\n"
    "  else if (wasHidden) fetch('/shown?');\n"
    "}\n"
    "fetch('/seen?');\n"
    "report();\n"
    "document.addEventListener('visibilitychange', report);\n"
    "</script></body></html>";


class OnboardingE2e : public RealKeysTest {
 protected:
  OnboardingE2e() : RealKeysTest({{"/a.html", {"text/html; charset=utf-8", kPage}}}, kKeyDelayMs) {}
};

// A fresh profile: the onboarding covers the window and takes the keyboard at once, so Return
// walks it to the end; the language the system gave stays unstored, nothing needs a restart, and
// the next start goes straight to the page.
TEST_F(OnboardingE2e, RealKeysWalkAFreshProfileThroughOnboardingOnce) {
  Settings expected = settings_default();
  expected.onboarded = true;
  {
    BrowserProcess browser({"--profile", profile_, server_.url("/a.html")});
    ASSERT_TRUE(browser.started());
    ASSERT_TRUE(server_.wait_for_count("/hidden?", 1, kStartLimit)) << "no onboarding\n" << browser.stderr_text();
    ASSERT_TRUE(focus_window(browser.pid(), kStartLimit));
    // Return presses the focused Next on each step, then Finish, which shows the page again;
    // once it shows, a further Return lands in the page and does nothing.
    std::string returns;
    for (int step = 0; step < kSteps; ++step) returns += " Return";
    ASSERT_TRUE(press(returns, kKeyDelayMs));
    ASSERT_TRUE(wait_pressing_again("Return", "/shown?", 1)) << "the keys did not reach the onboarding";
    EXPECT_TRUE(poll_until([&] { return file_text(profile_ + "/settings.json") == settings_json(expected); },
                           kStepLimit))
        << file_text(profile_ + "/settings.json").value_or("(no file)");
    EXPECT_EQ(close_browser(browser), std::optional<int>(0)) << "finishing needed no restart\n"
                                                             << browser.stderr_text();
  }
  // Onboarding would swallow both keys; without it Ctrl+, covers the page and Escape uncovers it.
  BrowserProcess again({"--profile", profile_, server_.url("/a.html")});
  ASSERT_TRUE(again.started());
  ASSERT_TRUE(server_.wait_for_count("/seen?", 2, kStartLimit)) << again.stderr_text();
  ASSERT_TRUE(focus_window(again.pid(), kStartLimit));
  ASSERT_TRUE(press("ctrl+comma", kKeyDelayMs));
  ASSERT_TRUE(wait_pressing_again("ctrl+comma", "/hidden?", 2)) << "Ctrl+, showed nothing";
  // Escape is pressed again, as the keys above, when the page did not show within 5 s (one press
  // was lost in a loaded test run); an onboarding that came back would swallow every press.
  ASSERT_TRUE(press("Escape", kKeyDelayMs));
  EXPECT_TRUE(wait_pressing_again("Escape", "/shown?", 2)) << "the onboarding came back";
  EXPECT_EQ(close_browser(again), std::optional<int>(0)) << again.stderr_text();
  EXPECT_EQ(file_text(profile_ + "/settings.json"), settings_json(expected));
}

}  // namespace
}  // namespace kv::e2e
