// One browser per data folder: a second start hands its address to the running browser and
// ends; closing the window keeps both tabs, and the next start restores them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "browser_process.h"
#include "local_http_server.h"
#include "store/session.h"
#include "x11_close.h"

namespace kv::e2e {
namespace {

std::optional<Session> saved_session(const std::string& folder) {
  std::ifstream in(folder + "/session.json", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  auto session = read_session_json(text.str());
  if (!session.ok()) return std::nullopt;
  return *session;
}

// Closes the browser's window as its close button would and waits for the process to end.
std::optional<int> close_browser(BrowserProcess& browser) {
  for (int tries = 0; tries < 50 && request_window_close(browser.pid()) == 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return browser.wait(std::chrono::seconds(60));
}

TEST(SingleInstanceE2e, HandOverCloseAndRestore) {
  LocalHttpServer server({{"/a.html", {"text/html; charset=utf-8", seen_page("a")}},
                          {"/b.html", {"text/html; charset=utf-8", seen_page("b")}}});
  ASSERT_NE(server.port(), 0);
  TempFolder folder;
  const std::string profile = folder.path() + "/profile";
  const std::string a = server.url("/a.html");
  const std::string b = server.url("/b.html");

  BrowserProcess first({"--profile", profile, a});
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(server.wait_for_count("/seen?p=a", 1, std::chrono::seconds(120))) << first.stderr_text();

  BrowserProcess second({"--profile", profile, b});
  EXPECT_EQ(second.wait(std::chrono::seconds(60)), std::optional<int>(0))
      << "the second start should hand over and end; stderr:\n" << second.stderr_text();
  EXPECT_TRUE(server.wait_for_count("/seen?p=b", 1, std::chrono::seconds(60)))
      << "the running browser did not open the handed-over address";

  EXPECT_EQ(close_browser(first), std::optional<int>(0)) << first.stderr_text();
  EXPECT_EQ(saved_session(profile), (Session{{a, b}, 1}));

  // The restored session shows its active tab at once; the other keeps its place and address
  // and loads only when it is first shown.
  BrowserProcess third({"--profile", profile});
  EXPECT_TRUE(server.wait_for_count("/seen?p=b", 2, std::chrono::seconds(120)));
  EXPECT_FALSE(server.wait_for_count("/seen?p=a", 2, std::chrono::seconds(2)));
  EXPECT_EQ(close_browser(third), std::optional<int>(0)) << third.stderr_text();
  EXPECT_EQ(saved_session(profile), (Session{{a, b}, 1}));
}

}  // namespace
}  // namespace kv::e2e
