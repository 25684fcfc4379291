// What a content page does reaches the browser through the engine's reports: a title set by
// script shows in the window's title, a link followed in the page becomes the tab's address and
// history, the new-tab search address turns into a load in the same tab, a page's request for a
// new window (a link or a clicked window.open) opens one tab, and messages the page's own script
// posts change nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "browser_process.h"
#include "local_http_server.h"
#include "profile_files.h"
#include "x11_window_title.h"
#include "xdotool.h"

namespace kv::e2e {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(120);
constexpr auto kStepLimit = std::chrono::seconds(60);

std::string html(const std::string& title, const std::string& body) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + title + "</title></head><body>" + body +
         "</body></html>";
}

// The browser's main window: the one whose title names the product.
unsigned long main_window(pid_t pid) {
  for (const auto& window : top_level_windows(pid)) {
    if (window.title.ends_with("Korvel Browser")) return window.id;
  }
  return 0;
}

const Visit* find_visit(const std::vector<Visit>& history, const std::string& url) {
  for (const Visit& visit : history) {
    if (visit.url == url) return &visit;
  }
  return nullptr;
}

// The first page renames itself, then follows a link; the second renames itself as well.
TEST(PageEventsE2e, TitlesAndAFollowedLinkReachTheWindowSessionAndHistory) {
  LocalHttpServer server({
      {"/first.html",
       {"text/html; charset=utf-8",
        html("First page", R"(<a id="next" href="/second.html">next</a><script>
addEventListener('load', function () {
  document.title = 'First renamed';
  fetch('/seen?p=first').then(function () { document.getElementById('next').click(); });
});</script>)")}},
      {"/second.html",
       {"text/html; charset=utf-8", html("Second page", R"(<script>
addEventListener('load', function () {
  document.title = 'Second: renamed \u00e9';
  fetch('/seen?p=second&from=' + new URL(document.referrer).pathname);
});</script>)")}},
  });
  ASSERT_NE(server.port(), 0);
  TempFolder folder;
  const std::string profile = folder.path() + "/profile";
  write_offline_settings(profile);
  const std::string first = server.url("/first.html");
  const std::string second = server.url("/second.html");

  BrowserProcess browser({"--profile", profile, first});
  ASSERT_TRUE(browser.started());
  EXPECT_EQ(server.wait_for("/seen?p=second", kStartLimit), "/seen?p=second&from=/first.html")
      << "the link in the page was not followed; stderr:\n" << browser.stderr_text();
  const std::string expected_title = "Second: renamed \u00e9 \u00b7 Korvel Browser";
  const auto titles = wait_for_window_title(browser.pid(), expected_title, kStepLimit);
  EXPECT_NE(std::find(titles.begin(), titles.end(), expected_title), titles.end())
      << "window titles seen: " << ::testing::PrintToString(titles);

  ASSERT_EQ(close_browser(browser), std::optional<int>(0)) << browser.stderr_text();
  EXPECT_EQ(saved_session(profile), (Session{{second}, 0}));
  const auto history = saved_history(profile);
  const Visit* first_visit = find_visit(history, first);
  const Visit* second_visit = find_visit(history, second);
  std::string listed;
  for (const Visit& visit : history) {
    listed += visit.url + " \"" + visit.title + "\" x" + std::to_string(visit.count) + "\n";
  }
  ASSERT_TRUE(first_visit && second_visit) << listed;
  SCOPED_TRACE(listed);
  EXPECT_EQ(first_visit->title, "First renamed");
  EXPECT_EQ(first_visit->count, 1u);
  EXPECT_EQ(second_visit->title, "Second: renamed \u00e9");
  EXPECT_EQ(second_visit->count, 1u);
}

// The new-tab page's search form reaches the browser as a navigation to the internal search
// address; from any tab it becomes a load of what was typed, in that tab. The query is a form
// value: "%2B" is a plus sign and the text ends at the first "&".
TEST(PageEventsE2e, InternalSearchAddressLoadsTheQueryInTheSameTab) {
  LocalHttpServer server({
      {"/search.html", {"text/html; charset=utf-8", html("Search", R"(<script>
addEventListener('load', function () {
  var typed = location.origin + '/found.html?x=a+b';
  fetch('/seen?p=search').then(function () {
    location.href = 'https://korvel.localhost/search?q=' + encodeURIComponent(typed) + '&x=1';
  });
});</script>)")}},
      {"/found.html", {"text/html; charset=utf-8", html("Found", R"(<script>
addEventListener('load', function () { fetch('/seen?p=found&at=' + encodeURIComponent(location.search)); });</script>)")}},
  });
  ASSERT_NE(server.port(), 0);
  TempFolder folder;
  const std::string profile = folder.path() + "/profile";
  write_offline_settings(profile);
  BrowserProcess browser({"--profile", profile, server.url("/search.html")});
  ASSERT_TRUE(browser.started());
  EXPECT_EQ(server.wait_for("/seen?p=found", kStartLimit), "/seen?p=found&at=%3Fx%3Da%2Bb")
      << "the query did not load in the tab; stderr:\n" << browser.stderr_text();
  ASSERT_EQ(close_browser(browser), std::optional<int>(0)) << browser.stderr_text();
  EXPECT_EQ(saved_session(profile), (Session{{server.url("/found.html?x=a+b")}, 0}));
}

// A page's own script finds no port to the browser, and whatever it posts changes no tab; a
// link that asks for a new window opens exactly one new tab.
TEST(PageEventsE2e, PagePostsAreIgnoredAndANewWindowRequestOpensOneTab) {
  LocalHttpServer server({
      {"/forge.html", {"text/html; charset=utf-8", html("Forge", R"(<a id="popup" href="/popup.html" target="_blank"
   style="position: fixed; inset: 0; display: block">popup</a>
<script>
addEventListener('load', function () {
  var forged = ['{"k":"key","a":"newTab"}', '{"k":"key","a":"closeTab"}', '{"a":"newPrivateTab"}'];
  forged.forEach(function (body) {
    try { window.ipc.postMessage(body); } catch (e) {}
    try { window.webkit.messageHandlers.kvIpc.postMessage({ href: location.href, body: body }); } catch (e) {}
    try { window.webkit.messageHandlers.kvIpc.postMessage(body); } catch (e) {}
  });
  var handlers = window.webkit && window.webkit.messageHandlers;
  fetch('/seen?p=forge&ipc=' + typeof window.ipc + '&handler=' + typeof (handlers && handlers.kvIpc));
});</script>)")}},
      {"/popup.html", {"text/html; charset=utf-8", html("Popup", R"(<script>
addEventListener('load', function () { fetch('/seen?p=popup'); });</script>)")}},
  });
  ASSERT_NE(server.port(), 0);
  TempFolder folder;
  const std::string profile = folder.path() + "/profile";
  write_offline_settings(profile);
  const std::string forge = server.url("/forge.html");
  BrowserProcess browser({"--profile", profile, forge});
  ASSERT_TRUE(browser.started());
  EXPECT_EQ(server.wait_for("/seen?p=forge", kStartLimit), "/seen?p=forge&ipc=undefined&handler=undefined")
      << browser.stderr_text();
  // The engine opens a new window only for a user's click: a real one, on the link that covers
  // the page below the browser's own bar.
  ASSERT_TRUE(xdotool({"version"})) << "needs xdotool";
  const std::string window = std::to_string(main_window(browser.pid()));
  ASSERT_NE(window, "0") << ::testing::PrintToString(window_titles(browser.pid()));
  ASSERT_TRUE(xdotool({"mousemove", "--window", window, "640", "600", "click", "1"}));
  // The posts went out before the click, and the browser handles what it receives in order:
  // once the new tab has loaded, the posts had their turn.
  EXPECT_FALSE(server.wait_for("/seen?p=popup", kStepLimit).empty()) << "no tab opened for the link";
  ASSERT_EQ(close_browser(browser), std::optional<int>(0)) << browser.stderr_text();
  EXPECT_EQ(saved_session(profile), (Session{{forge, server.url("/popup.html")}, 1}));
}

// Regression: window.open from a click returned null and opened nothing; it opens one tab, and
// the page is given no window.
TEST(PageEventsE2e, AClickedWindowOpenOpensOneTab) {
  LocalHttpServer server({
      {"/opener.html", {"text/html; charset=utf-8", html("Opener", R"(<button id="b"
   style="position: fixed; inset: 0; display: block">open</button>
<script>
document.getElementById('b').addEventListener('click', function () {
  var w = window.open('/popup.html');
  fetch('/seen?p=opened&w=' + String(w));
});
addEventListener('load', function () { fetch('/seen?p=opener'); });</script>)")}},
      {"/popup.html", {"text/html; charset=utf-8", html("Popup", R"(<script>
addEventListener('load', function () { fetch('/seen?p=popup'); });</script>)")}},
  });
  ASSERT_NE(server.port(), 0);
  TempFolder folder;
  const std::string profile = folder.path() + "/profile";
  write_offline_settings(profile);
  const std::string opener = server.url("/opener.html");
  BrowserProcess browser({"--profile", profile, opener});
  ASSERT_TRUE(browser.started());
  ASSERT_FALSE(server.wait_for("/seen?p=opener", kStartLimit).empty()) << browser.stderr_text();
  ASSERT_TRUE(xdotool({"version"})) << "needs xdotool";
  const std::string window = std::to_string(main_window(browser.pid()));
  ASSERT_NE(window, "0") << ::testing::PrintToString(window_titles(browser.pid()));
  // Under load a click can land before the page is drawn; one that did nothing is made again.
  std::string opened;
  for (int tries = 0; tries < 4 && opened.empty(); ++tries) {
    ASSERT_TRUE(xdotool({"mousemove", "--window", window, "640", "600", "click", "1"}));
    opened = server.wait_for("/seen?p=opened", std::chrono::seconds(15));
  }
  EXPECT_EQ(opened, "/seen?p=opened&w=null");
  EXPECT_FALSE(server.wait_for("/seen?p=popup", kStepLimit).empty()) << "no tab opened for window.open";
  ASSERT_EQ(close_browser(browser), std::optional<int>(0)) << browser.stderr_text();
  EXPECT_EQ(saved_session(profile), (Session{{opener, server.url("/popup.html")}, 1}));
}

// Regression: a navigation that failed (here a refused connection) was recorded as a visit with
// the error page's title, and so became a new-tab tile.
TEST(PageEventsE2e, AFailedNavigationIsNoVisit) {
  std::string refused;
  {
    LocalHttpServer closed({});
    // Another host name than the page's, so the window title tells when the failure is shown.
    refused = "http://localhost:" + std::to_string(closed.port()) + "/gone.html";
  }  // its port is closed now: connections are refused
  LocalHttpServer server({
      {"/a.html", {"text/html; charset=utf-8", html("Page A", R"(<script>
addEventListener('load', function () {
  fetch('/seen?p=a').then(function () { location.href = ')" + refused + R"('; });
});</script>)")}},
  });
  ASSERT_NE(server.port(), 0);
  TempFolder folder;
  const std::string profile = folder.path() + "/profile";
  write_offline_settings(profile);
  BrowserProcess browser({"--profile", profile, server.url("/a.html")});
  ASSERT_TRUE(browser.started());
  ASSERT_FALSE(server.wait_for("/seen?p=a", kStartLimit).empty()) << browser.stderr_text();
  // The error page has no title of its own: the window then names the failed address's host.
  const std::string shown = "localhost \u00B7 Korvel Browser";
  const auto titles = wait_for_window_title(browser.pid(), shown, kStepLimit);
  ASSERT_NE(std::find(titles.begin(), titles.end(), shown), titles.end()) << ::testing::PrintToString(titles);
  ASSERT_EQ(close_browser(browser), std::optional<int>(0)) << browser.stderr_text();
  EXPECT_EQ(saved_session(profile), (Session{{refused}, 0})) << "the tab still stands for the address it tried";
  const std::vector<Visit> history = saved_history(profile);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0].url, server.url("/a.html"));
  EXPECT_EQ(history[0].title, "Page A");
}

// Regression: a new-tab link to an internal page showed its address with the secure sign, titled
// the window "korvel.localhost" and was saved as the active tab, though nothing loaded.
TEST(PageEventsE2e, ANewTabLinkToAnInternalPageLeavesNoAddress) {
  LocalHttpServer server({
      {"/opener.html", {"text/html; charset=utf-8", html("Opener", R"(<a id="l"
   href="https://korvel.localhost/chrome.html" target="_blank"
   style="position: fixed; inset: 0; display: block">chrome</a>
<script>addEventListener('load', function () { fetch('/seen?p=opener'); });</script>)")}},
  });
  ASSERT_NE(server.port(), 0);
  TempFolder folder;
  const std::string profile = folder.path() + "/profile";
  write_offline_settings(profile);
  const std::string opener = server.url("/opener.html");
  BrowserProcess browser({"--profile", profile, opener});
  ASSERT_TRUE(browser.started());
  ASSERT_FALSE(server.wait_for("/seen?p=opener", kStartLimit).empty()) << browser.stderr_text();
  const std::string titled = "Opener \u00B7 Korvel Browser";
  auto titles = wait_for_window_title(browser.pid(), titled, kStepLimit);
  ASSERT_NE(std::find(titles.begin(), titles.end(), titled), titles.end()) << ::testing::PrintToString(titles);
  ASSERT_TRUE(xdotool({"version"})) << "needs xdotool";
  const std::string window = std::to_string(main_window(browser.pid()));
  ASSERT_NE(window, "0");
  // The new tab is active and shows nothing: the window bears the product's name alone. Under
  // load a click can land before the page is drawn; one that did nothing is made again.
  for (int tries = 0; tries < 4; ++tries) {
    ASSERT_TRUE(xdotool({"mousemove", "--window", window, "640", "600", "click", "1"}));
    titles = wait_for_window_title(browser.pid(), "Korvel Browser", std::chrono::seconds(15));
    if (std::find(titles.begin(), titles.end(), "Korvel Browser") != titles.end()) break;
  }
  ASSERT_NE(std::find(titles.begin(), titles.end(), "Korvel Browser"), titles.end())
      << ::testing::PrintToString(titles);
  ASSERT_EQ(close_browser(browser), std::optional<int>(0)) << browser.stderr_text();
  EXPECT_EQ(saved_session(profile), (Session{{opener}, 0}));
}

}  // namespace
}  // namespace kv::e2e
