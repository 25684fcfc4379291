// End to end, the self-update: a copy of the browser (built with the tests' release key) in a
// folder of the test, its update server on 127.0.0.1 (KORVEL_UPDATE_URL). A signed newer release
// is found by the timer's first check, installed over the copy and offered as a restart, which
// starts the new program (xdotool clicks the bar's button); a tampered release is refused and
// nothing changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <vector>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "../support/temp_folder.h"
#include "support/test_http_server.h"
#include "support/test_signer.h"

namespace {
// The browser these tests run: the copy in the test's folder, set before each start.
std::string g_browser_path;
}  // namespace
#define KV_BROWSER (g_browser_path.c_str())

#include "browser_process.h"
#include "profile_files.h"
#include "x11_close.h"
#include "xdotool.h"

namespace kv::e2e {
namespace {

using namespace std::chrono_literals;
using kv::testing::HttpRoute;
using kv::testing::TestHttpServer;
using kv::testing::TestSigner;

constexpr char kCheckPath[] = "/api/update/linux/x86_64/0.1.5";

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Polls `done` for up to `limit`; whether it came true.
bool eventually(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(100ms);
  }
  return true;
}

// Clicks the bar's update button, which appears once the update is ready: it sits in the
// group at the right end of the navigation bar, 209 px from the window's right edge.
bool click_update_button(pid_t pid) {
  const auto found = xdotool({"search", "--onlyvisible", "--pid", std::to_string(pid)});
  if (!found) return false;
  const std::string window = found->substr(0, found->find('\n'));
  const auto geometry = xdotool({"getwindowgeometry", "--shell", window});
  if (!geometry) return false;
  const std::size_t at = geometry->find("WIDTH=");
  if (at == std::string::npos) return false;
  const int width = std::atoi(geometry->c_str() + at + 6);
  return xdotool({"windowfocus", "--sync", window}) &&
         xdotool({"mousemove", "--window", window, std::to_string(width - 209), "64", "click", "1"});
}

class UpdateE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.listening());
    std::filesystem::create_directories(folder_.file("bin"));
    g_browser_path = folder_.file("bin/korvel-browser");
    std::filesystem::copy_file(KV_BROWSER_TEST_KEY, g_browser_path);
    original_ = read_file(g_browser_path);
    profile_ = folder_.file("profile");
    Settings settings;
    settings.onboarded = true;
    settings.suggestions = false;
    settings.favicons = false;
    settings.auto_update = true;
    std::filesystem::create_directories(profile_);
    std::ofstream(profile_ + "/settings.json", std::ios::binary) << settings_json(settings);
  }

  // The "new version": a program that notes the arguments it was started with.
  std::string new_program() const {
    return "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + folder_.file("relaunched") + "\"\n";
  }

  std::vector<std::string> environment() const { return {"KORVEL_UPDATE_URL=" + server_.origin()}; }

  TestHttpServer server_;
  TempFolder folder_;
  std::string profile_;
  std::string original_;
};

TEST_F(UpdateE2e, InstallsASignedReleaseAndRelaunchesIntoIt) {
  const std::string program = new_program();
  const Release release = TestSigner::release_key().signed_release("0.1.6", server_.url("/dl/korvel-0.1.6"), program);
  server_.set(kCheckPath, HttpRoute::with_body(kv::testing::release_json(release)));
  server_.set("/dl/korvel-0.1.6", HttpRoute::with_body(program));
  BrowserProcess browser({"--profile", profile_}, environment());
  ASSERT_TRUE(browser.started());
  // The timer's first tick comes 8 seconds after start.
  ASSERT_TRUE(server_.wait_for(kCheckPath, 1, 90'000ms)) << browser.stderr_text();
  EXPECT_EQ(server_.requests()[0].header("user-agent"), "Korvel-Browser/0.1.5 (linux; x86_64)");
  ASSERT_TRUE(server_.wait_for("/dl/korvel-0.1.6", 1, 30'000ms));
  ASSERT_TRUE(eventually([&] { return read_file(g_browser_path) == program; }, 30s));
  struct stat info {};
  ASSERT_EQ(::stat(g_browser_path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0111, 0111u);  // still executable
  // The work file is gone and nothing else was left beside the executable.
  EXPECT_TRUE(eventually([&] { return std::filesystem::is_empty(profile_ + "/updates"); }, 10s));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.file("bin")), {}), 1);
  // The running browser is unharmed, and its restart starts the new program with the profile.
  if (!xdotool({"version"})) {
    EXPECT_EQ(close_browser(browser), std::optional<int>(0)) << browser.stderr_text();
    GTEST_SKIP() << "xdotool is not installed: the restart is not tried";
  }
  ASSERT_TRUE(eventually([&] {
    if (std::filesystem::exists(folder_.file("relaunched"))) return true;
    click_update_button(browser.pid());
    std::this_thread::sleep_for(1s);
    return std::filesystem::exists(folder_.file("relaunched"));
  }, 60s)) << browser.stderr_text();
  EXPECT_EQ(browser.wait(30s), std::optional<int>(0));
  EXPECT_TRUE(eventually([&] { return read_file(folder_.file("relaunched")) == "--profile\n" + profile_ + "\n--after-restart\n"; }, 10s))
      << read_file(folder_.file("relaunched"));
}

TEST_F(UpdateE2e, TamperedReleaseChangesNothing) {
  const std::string program = new_program();
  Release release = TestSigner::release_key().signed_release("0.1.6", server_.url("/dl/korvel-0.1.6"), program);
  release.sha256 = kv::testing::sha256_hex("something else");  // the signature no longer covers it
  server_.set(kCheckPath, HttpRoute::with_body(kv::testing::release_json(release)));
  server_.set("/dl/korvel-0.1.6", HttpRoute::with_body(program));
  BrowserProcess browser({"--profile", profile_}, environment());
  ASSERT_TRUE(browser.started());
  ASSERT_TRUE(server_.wait_for(kCheckPath, 1, 90'000ms)) << browser.stderr_text();
  std::this_thread::sleep_for(2s);  // time for the answer to be read and refused
  EXPECT_EQ(close_browser(browser), std::optional<int>(0)) << browser.stderr_text();
  EXPECT_EQ(server_.count("/dl/korvel-0.1.6"), 0u);
  EXPECT_EQ(read_file(g_browser_path), original_);
  EXPECT_FALSE(std::filesystem::exists(folder_.file("relaunched")));
}

}  // namespace
}  // namespace kv::e2e
