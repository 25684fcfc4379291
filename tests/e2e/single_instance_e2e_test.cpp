// One browser per data folder: a second start hands its address to the running browser and
// ends; closing the window keeps both tabs, and the next start restores them. Folders whose
// ports meet each get a browser of their own.
#include <gtest/gtest.h>

#include "browser_process.h"
#include "local_http_server.h"
#include "main/single_instance/single_instance_port.h"
#include "profile_files.h"
#include "store/session.h"
#include "x11_close.h"

namespace kv::e2e {
namespace {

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

// Regression: "prof" and "PROF" share a port and the request named no profile, so a start on
// the second folder ended at once and its address opened in the first folder's browser.
TEST(SingleInstanceE2e, FoldersWhosePortsMeetRunABrowserEach) {
  LocalHttpServer server({{"/a.html", {"text/html; charset=utf-8", seen_page("a")}},
                          {"/b.html", {"text/html; charset=utf-8", seen_page("b")}},
                          {"/c.html", {"text/html; charset=utf-8", seen_page("c")}}});
  ASSERT_NE(server.port(), 0);
  TempFolder folder;
  const std::string lower = folder.path() + "/prof";
  const std::string upper = folder.path() + "/PROF";
  write_offline_settings(lower);
  write_offline_settings(upper);
  ASSERT_EQ(single_instance_port(lower), single_instance_port(upper));
  const std::string a = server.url("/a.html");
  const std::string b = server.url("/b.html");
  const std::string c = server.url("/c.html");

  BrowserProcess first({"--profile", lower, a});
  ASSERT_TRUE(server.wait_for_count("/seen?p=a", 1, std::chrono::seconds(120))) << first.stderr_text();
  BrowserProcess second({"--profile", upper, b});
  ASSERT_TRUE(server.wait_for_count("/seen?p=b", 1, std::chrono::seconds(120))) << second.stderr_text();
  // A third start on the second folder meets the second browser, not the first.
  BrowserProcess third({"--profile", upper, c});
  EXPECT_EQ(third.wait(std::chrono::seconds(60)), std::optional<int>(0)) << third.stderr_text();
  EXPECT_TRUE(server.wait_for_count("/seen?p=c", 1, std::chrono::seconds(60)));

  EXPECT_EQ(close_browser(second), std::optional<int>(0)) << second.stderr_text();
  EXPECT_EQ(close_browser(first), std::optional<int>(0)) << first.stderr_text();
  EXPECT_EQ(saved_session(lower), (Session{{a}, 0}));
  EXPECT_EQ(saved_session(upper), (Session{{b, c}, 1}));
}

}  // namespace
}  // namespace kv::e2e
