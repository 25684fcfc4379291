// The self-test of the real program under the real engine, on a fresh data folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "browser_process.h"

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

}  // namespace
}  // namespace kv::e2e
