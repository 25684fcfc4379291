// The settings page in the real window, driven by real keys (xdotool). The content tab is hidden
// while the page covers the window, so the test page reports its visibility to the server; what
// the user changed shows in settings.json, read byte for byte.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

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
constexpr int kKeyDelayMs = 40;

// Reports its load and every visibility change with the state it is in.
const char* const kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>a</title></head><body><script>\n"
    "fetch('/seen?' + document.visibilityState + '&');\n"
    "document.addEventListener('visibilitychange', function () {\n"
    "  fetch('/vis?' + document.visibilityState + '&');\n"
    "});\n"
    "</script></body></html>";


class SettingsPageE2e : public RealKeysTest {
 protected:
  SettingsPageE2e() : RealKeysTest({{"/a.html", {"text/html; charset=utf-8", kPage}}}) {}

  // Ctrl+, from the content tab opens the settings page over it (the tab hides), the keyboard
  // starts on the first section, eight tabs reach the home page field; the typed address is kept
  // by Escape, which closes the page (the tab shows again).
  void set_homepage_by_keys(pid_t pid, const std::string& address, std::size_t hides, std::size_t shows) {
    ASSERT_TRUE(focus_window(pid, kStartLimit, true));
    // Pressed once, even before the interface page has loaded: the browser keeps it until then.
    ASSERT_TRUE(press("ctrl+comma", kKeyDelayMs));
    ASSERT_TRUE(server_.wait_for_count("/vis?hidden&", hides, kStepLimit)) << "ctrl+, showed no settings page";
    ASSERT_TRUE(press("Tab Tab Tab Tab Tab Tab Tab Tab", kKeyDelayMs));
    ASSERT_TRUE(run_command("xdotool type --delay 30 '" + address + "'"));
    ASSERT_TRUE(press("Escape", kKeyDelayMs));
    ASSERT_TRUE(server_.wait_for_count("/vis?visible&", shows, kStepLimit)) << "Escape left the settings open";
  }
};

TEST_F(SettingsPageE2e, CtrlCommaOpensSettingsAndTheChangeReachesTheFileByteExact) {
  {
    std::ofstream(profile_ + "/settings.json", std::ios::binary) << "{\"onboarded\": true}";
  }
  BrowserProcess browser({"--profile", profile_, server_.url("/a.html")});
  ASSERT_TRUE(browser.started());
  ASSERT_TRUE(server_.wait_for_count("/seen?visible&", 1, kStartLimit)) << browser.stderr_text();
  set_homepage_by_keys(browser.pid(), "https://home.test/", 1, 1);
  ASSERT_FALSE(HasFatalFailure());

  Settings expected = settings_default();
  expected.onboarded = true;
  expected.homepage = "https://home.test/";
  EXPECT_TRUE(poll_until([&] { return file_text(profile_ + "/settings.json") == settings_json(expected); },
                         kStepLimit))
      << file_text(profile_ + "/settings.json").value_or("(no file)");
  EXPECT_EQ(close_browser(browser), std::optional<int>(0)) << "the home page needs no restart\n"
                                                           << browser.stderr_text();
  EXPECT_EQ(file_text(profile_ + "/settings.json"), settings_json(expected));
}

}  // namespace
}  // namespace kv::e2e
