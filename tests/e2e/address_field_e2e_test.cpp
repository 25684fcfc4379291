// Typing into the address field of the real browser: an address typed and confirmed with Enter
// opens in the active tab, one confirmed with Alt+Enter in a new tab. The keys come from the X
// server's test extension (xdotool), so they travel the same way as a user's.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "browser_process.h"
#include "local_http_server.h"
#include "real_keys.h"
#include "store/session.h"
#include "store/settings.h"
#include "x11_close.h"

namespace kv::e2e {
namespace {

std::string reporting_page(const std::string& name) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>Page " + name +
         "</title></head><body><p>" + name +
         "</p><script>addEventListener('load', function () { fetch('/loaded?p=" + name +
         "&top=' + (window.top === window)); });</script></body></html>";
}

// The browser's visible top-level window, found by its process id (other tests may share the
// display); empty when it did not appear.
std::string browser_window(pid_t pid) {
  const auto found = xdotool({"search", "--sync", "--onlyvisible", "--pid", std::to_string(pid)},
                             std::chrono::seconds(60));
  if (!found) return {};
  return found->substr(0, found->find('\n'));
}

// Focuses the window and its address field, replaces the field's text by `text` and presses
// `confirm` ("Return" or "alt+Return").
bool type_into_address_field(const std::string& window, const std::string& text, const std::string& confirm) {
  // Without a window manager nothing gives the window the input focus but an explicit request.
  if (!xdotool({"windowfocus", "--sync", window})) return false;
  // The field sits in the middle of the navigation bar, 64 px from the top of the window.
  if (!xdotool({"mousemove", "--window", window, "420", "64", "click", "1"})) return false;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return xdotool({"key", "--clearmodifiers", "ctrl+a"}) && xdotool({"type", "--delay", "30", text}) &&
         xdotool({"key", "--clearmodifiers", confirm});
}

class AddressFieldE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!xdotool({"version"})) GTEST_SKIP() << "xdotool is not installed";
    ASSERT_NE(server_.port(), 0);
    profile_ = folder_.path() + "/profile";
    std::filesystem::create_directories(profile_);
    // Past the first run, with nothing that would reach a service on the internet.
    Settings settings;
    settings.onboarded = true;
    settings.suggestions = false;
    settings.favicons = false;
    std::ofstream(profile_ + "/settings.json", std::ios::binary) << settings_json(settings);
    // An update check, when one runs, asks the local server (which does not know the path).
    setenv("KORVEL_UPDATE_URL", server_.url("/update").c_str(), 1);
  }

  LocalHttpServer server_{{{"/start.html", {"text/html; charset=utf-8", reporting_page("start")}},
                           {"/typed.html", {"text/html; charset=utf-8", reporting_page("typed")}},
                           {"/other.html", {"text/html; charset=utf-8", reporting_page("other")}}}};
  TempFolder folder_;
  std::string profile_;
};

TEST_F(AddressFieldE2e, EnterOpensTheTypedAddressAndAltEnterOpensANewTab) {
  BrowserProcess browser({"--profile", profile_, server_.url("/start.html")});
  ASSERT_TRUE(browser.started());
  ASSERT_TRUE(server_.wait_for_count("/loaded?p=start", 1, std::chrono::seconds(120))) << browser.stderr_text();
  const std::string window = browser_window(browser.pid());
  ASSERT_FALSE(window.empty()) << "no visible window of the browser";

  // The address as a user types it: no scheme, the resolver makes it an http address.
  const std::string typed = "127.0.0.1:" + std::to_string(server_.port()) + "/typed.html";
  bool arrived = false;
  for (int attempt = 0; attempt < 3 && !arrived; ++attempt) {
    ASSERT_TRUE(type_into_address_field(window, typed, "Return"));
    arrived = server_.wait_for_count("/loaded?p=typed", 1, std::chrono::seconds(30));
  }
  EXPECT_TRUE(arrived) << "the typed address did not load; stderr:\n" << browser.stderr_text();
  EXPECT_EQ(server_.wait_for("/loaded?p=typed", std::chrono::seconds(1)), "/loaded?p=typed&top=true");

  const std::string other = server_.url("/other.html");
  arrived = false;
  for (int attempt = 0; attempt < 3 && !arrived; ++attempt) {
    ASSERT_TRUE(type_into_address_field(window, other, "alt+Return"));
    arrived = server_.wait_for_count("/loaded?p=other", 1, std::chrono::seconds(30));
  }
  EXPECT_TRUE(arrived) << "Alt+Enter did not open the address; stderr:\n" << browser.stderr_text();

  // Closed as a user closes it, the window leaves the tabs behind in the session: the first tab
  // moved on to the typed address, the second holds the other one and is the active tab.
  for (int tries = 0; tries < 50 && request_window_close(browser.pid()) == 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(browser.wait(std::chrono::seconds(60)), std::optional<int>(0)) << browser.stderr_text();
  std::ifstream in(profile_ + "/session.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const auto session = read_session_json(text.str());
  ASSERT_TRUE(session.ok()) << text.str();
  EXPECT_EQ(*session, (Session{{"http://" + typed, other}, 1}));
}

// Regression: the first key typed after Ctrl+L was lost now and then ("127.0.0.1:..." became
// "27.0.0.1:...", another host; "http://..." a search for "ttp://..."): the engine's focus event
// when the view got the keyboard could come after that key, and the field selected its text
// then, so the next key replaced it. Twenty addresses, each typed 0.3 to 0.7 s after Ctrl+L
// pressed in the page, all arrive whole.
TEST_F(AddressFieldE2e, EveryKeyTypedRightAfterCtrlLArrives) {
  BrowserProcess browser({"--profile", profile_, server_.url("/start.html")});
  ASSERT_TRUE(browser.started());
  ASSERT_TRUE(server_.wait_for_count("/loaded?p=start", 1, std::chrono::seconds(120))) << browser.stderr_text();
  const std::string window = browser_window(browser.pid());
  ASSERT_FALSE(window.empty()) << "no visible window of the browser";
  ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));
  ASSERT_TRUE(xdotool({"mousemove", "--window", window, "640", "500", "click", "1"}));
  const std::string host = "127.0.0.1:" + std::to_string(server_.port());
  for (int i = 0; i < 20; ++i) {
    SCOPED_TRACE(i);
    const std::string path = "/t/" + std::to_string(i);
    // Typed the two ways users type: without a scheme and with one.
    const std::string typed = (i % 2 ? "http://" : "") + host + path;
    ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "ctrl+l"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300 + (i * 97) % 400));
    ASSERT_TRUE(xdotool({"type", "--delay", "30", typed}));
    ASSERT_TRUE(xdotool({"key", "--clearmodifiers", "Return"}));
    ASSERT_TRUE(server_.wait_for_count(path, 1, std::chrono::seconds(30)))
        << typed << " did not arrive whole; stderr:\n" << browser.stderr_text();
  }
  for (int tries = 0; tries < 50 && request_window_close(browser.pid()) == 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(browser.wait(std::chrono::seconds(60)), std::optional<int>(0)) << browser.stderr_text();
}

}  // namespace
}  // namespace kv::e2e
