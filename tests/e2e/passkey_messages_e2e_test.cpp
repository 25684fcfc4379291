// What a hostile page posts to the passkey bridge of the real browser: a request nested as deep
// as the message cap allows is dropped and the browser goes on.
#include <gtest/gtest.h>

#include <algorithm>

#include "browser_process.h"
#include "local_http_server.h"
#include "profile_files.h"
#include "x11_window_title.h"

namespace kv::e2e {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(120);
constexpr auto kStepLimit = std::chrono::seconds(60);

std::string html(const std::string& body) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>Page</title></head><body>" + body +
         "</body></html>";
}

// Fault: the 131,000-deep request was copied recursively on the loop thread and killed the browser.
TEST(PasskeyMessagesE2e, ARequestNestedToTheCapLeavesTheBrowserRunning) {
  LocalHttpServer server({
      {"/deep.html", {"text/html; charset=utf-8", html(R"(<script>
addEventListener('load', function () {
  var head = '{"k":"webauthn","op":"create","id":1,"options":';
  var n = 131000;
  var text = head + '['.repeat(n) + ']'.repeat(n) + '}';
  window.postMessage(text, '*');
  fetch('/seen?p=deep&bytes=' + text.length).then(function () {
    setTimeout(function () { location.href = '/after.html'; }, 300);
  });
});</script>)")}},
      {"/after.html", {"text/html; charset=utf-8", seen_page("after")}},
  });
  ASSERT_NE(server.port(), 0);
  TempFolder folder;
  const std::string profile = folder.path() + "/profile";
  write_offline_settings(profile);
  BrowserProcess browser({"--profile", profile, server.url("/deep.html")});
  ASSERT_TRUE(browser.started());
  EXPECT_EQ(server.wait_for("/seen?p=deep", kStartLimit), "/seen?p=deep&bytes=262048") << browser.stderr_text();
  EXPECT_FALSE(server.wait_for("/seen?p=after", kStepLimit).empty()) << "the browser stopped: " << browser.stderr_text();
  // The window shows the page that came after: the browser handled the message and went on.
  const std::string title = "Page after \u00b7 Korvel Browser";
  const auto titles = wait_for_window_title(browser.pid(), title, kStepLimit);
  EXPECT_NE(std::find(titles.begin(), titles.end(), title), titles.end()) << ::testing::PrintToString(titles);
  ASSERT_EQ(close_browser(browser), std::optional<int>(0)) << browser.stderr_text();
  EXPECT_EQ(saved_session(profile), (Session{{server.url("/after.html")}, 0}));
}

}  // namespace
}  // namespace kv::e2e
