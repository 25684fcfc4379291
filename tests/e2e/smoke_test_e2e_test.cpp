// The self-test of the real program under the real engine, on a fresh data folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "browser_process.h"
#include "local_http_server.h"

namespace kv::e2e {
namespace {

TEST(SmokeTestE2e, FreshProfileReportsReadyAndExitsZero) {
  TempFolder folder;
  const std::string profile = folder.path() + "/profile";
  BrowserProcess browser({"--smoke-test", "--profile", profile});
  ASSERT_TRUE(browser.started());
  const auto code = browser.wait(std::chrono::seconds(150));
  ASSERT_TRUE(code.has_value()) << "the browser did not end; stderr:\n" << browser.stderr_text();
  EXPECT_EQ(*code, 0) << browser.stderr_text();
  EXPECT_EQ(browser.stdout_text(), "smoke-test: ready 0.1.5 linux x86_64\n");
  // The data folder was made for its owner alone, with the engine's folder inside.
  EXPECT_EQ(std::filesystem::status(profile).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  EXPECT_TRUE(std::filesystem::is_directory(profile + "/WebView"));
}

// A self-test never hands over to a browser already running on its data folder.
TEST(SmokeTestE2e, RunsItselfBesideARunningBrowserOnTheSameFolder) {
  LocalHttpServer server({{"/up.html", {"text/html", "<title>up</title>"}}});
  ASSERT_NE(server.port(), 0);
  TempFolder folder;
  const std::string profile = folder.path() + "/profile";
  BrowserProcess running({"--profile", profile, server.url("/up.html")});
  ASSERT_TRUE(running.started());
  // Its first tab asking for the page means start-up is done, and the instance port is bound.
  ASSERT_EQ(server.wait_for("/up.html", std::chrono::seconds(120)), "/up.html") << running.stderr_text();

  BrowserProcess smoke({"--smoke-test", "--profile", profile});
  ASSERT_TRUE(smoke.started());
  const auto code = smoke.wait(std::chrono::seconds(150));
  running.terminate();
  ASSERT_TRUE(code.has_value()) << smoke.stderr_text();
  EXPECT_EQ(*code, 0) << smoke.stderr_text();
  EXPECT_EQ(smoke.stdout_text(), "smoke-test: ready 0.1.5 linux x86_64\n");
}

}  // namespace
}  // namespace kv::e2e
