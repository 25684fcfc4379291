// One writer per profile on the in-memory platform: a start that finds the profile locked by a
// browser that did not take its addresses ends with code 1 and writes nothing; the self-test runs
// beside the owner and writes or removes nothing, the owner's unfinished installs and imports
// included; the owner removes what killed saves left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "../fake_browser.h"
#include "main/app/browser_main.h"
#include "main/app/profile_owner.h"
#include "main/single_instance/single_instance_port.h"
#include "main/single_instance/single_instance_socket.h"
#include "store/profile_file.h"
#include "store/profile_lock.h"

namespace kv::testing {
namespace {

constexpr const char* kUiPage = "https://korvel.localhost/chrome.html";

std::vector<std::string> entries_of(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// Every file and folder below `folder`, by relative path.
std::vector<std::string> tree_of(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    names.push_back(std::filesystem::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Closes the window as soon as the loop runs.
void close_when_running(FakeBrowser& browser) {
  browser.platform.while_running = [&browser] { browser.platform.window()->request_close(); };
}

TEST(ProfileOwner, LockedProfileEndsTheStartWithOneAndNothingWritten) {
  FakeBrowser browser;
  browser.add_args({"https://a.test/"});
  const std::string damaged = "{\"tabs\": [";
  browser.folder.write("session.json", damaged);
  ProfileLock owner = ProfileLock::try_lock(browser.folder.path());
  ASSERT_TRUE(owner.locked());
  const std::vector<std::string> before = entries_of(browser.folder.path());

  EXPECT_EQ(run_browser(browser.platform), 1);
  auto& system = browser.platform.system();
  EXPECT_EQ(system.exit_codes(), std::vector<int>{1});
  // Every port of the profile was free: the holder listens elsewhere, for another path.
  EXPECT_EQ(system.stderr_text(), "Korvel Browser: the profile " + browser.folder.path() +
                                      " is in use by another browser started with another path to it\n");
  for (const std::string& call : browser.platform.log()) {
    EXPECT_NE(call.rfind("create_", 0), 0u) << "no window, no web view: " << call;
  }
  EXPECT_EQ(entries_of(browser.folder.path()), before);
  EXPECT_EQ(browser.folder.read("session.json"), damaged);
  // The port it had bound is free again for the next start.
  EXPECT_TRUE(listen_on_loopback(single_instance_port(browser.folder.path()), 1).ok());
}

// Regression: only the local data folder was locked, so two starts with one settings folder and
// two local ones both ran and both wrote settings.json.
TEST(ProfileOwner, EveryFolderWrittenIsLockedOnceEvenThroughAnotherPath) {
  TempFolder folder;
  const std::string local = folder.file("local");
  const std::string roaming = folder.file("roaming");
  Result<ProfileOwnership> owned = take_profile_locks({local, roaming}, false, false);
  ASSERT_TRUE(owned.ok()) << owned.error();
  EXPECT_EQ(owned->locks.size(), 2u);
  EXPECT_TRUE(owned->read_only.empty());
  Result<ProfileOwnership> second = take_profile_locks({folder.file("other"), roaming}, false, false);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(),
            "the settings folder " + roaming + " is in use by another browser started with another local data folder");
  EXPECT_TRUE(ProfileLock::try_lock(folder.file("other")).locked()) << "the local lock went with the failed start";
  owned = make_error("released");
  // The settings folder is the local one through a link: one lock, not a lock against itself.
  std::filesystem::create_directory_symlink(local, folder.file("link"));
  Result<ProfileOwnership> one = take_profile_locks({local, folder.file("link")}, false, false);
  ASSERT_TRUE(one.ok()) << one.error();
  EXPECT_EQ(one->locks.size(), 1u);
}

TEST(ProfileOwner, SelfTestRunsBesideTheOwnerAndWritesNothing) {
  FakeBrowser browser;
  browser.add_args({"--smoke-test"});
  browser.folder.write("history.0123456789abcdef.tmp", "another browser's save in progress");
  browser.folder.write("settings.json", "{\"theme\": 5}");
  // The owner's work in progress: an extension download, the installs queued for its next start
  // and an import's copy of another browser's database.
  std::filesystem::create_directories(browser.folder.file("Extensions/.staging"));
  browser.folder.write("Extensions/.staging/word-count.zip.part", "half a package");
  browser.folder.write("Extensions/.queue", "word-count\n");
  std::filesystem::create_directories(browser.folder.file("korvel-import-1234"));
  browser.folder.write("korvel-import-1234/History", "copy in progress");
  ProfileLock owner = ProfileLock::try_lock(browser.folder.path());
  ASSERT_TRUE(owner.locked());
  const std::vector<std::string> before = tree_of(browser.folder.path());
  auto& platform = browser.platform;
  platform.while_running = [&platform] {
    auto* ui = platform.view_showing(kUiPage);
    ASSERT_NE(ui, nullptr);
    // A settings change before ready would save settings.json in a normal run.
    ui->fire_message(kUiPage, R"({"t":"settings","settings":{"theme":"light"}})");
    ui->fire_message(kUiPage, R"({"t":"ready"})");
    platform.pump();
  };
  BrowserHooks hooks;
  hooks.start_watchdog = [](platform::System&) {};
  run_browser(platform, hooks);
  set_profile_writes_enabled(true);
  EXPECT_EQ(platform.system().exit_codes(), std::vector<int>{0});
  EXPECT_EQ(tree_of(browser.folder.path()), before) << "no file written, none removed";
  EXPECT_EQ(browser.folder.read("settings.json"), "{\"theme\": 5}");
  EXPECT_EQ(browser.folder.read("Extensions/.queue"), "word-count\n");
}

TEST(ProfileOwner, TheOwnerRemovesLeftoversOfKilledSaves) {
  FakeBrowser browser;
  for (const char* name : {"history.0123456789abcdef.tmp", "session.tmp", "settings.fedcba9876543210.tmp"}) {
    browser.folder.write(name, "cut short");
  }
  browser.folder.write("notes.tmp", "the user's own");
  close_when_running(browser);
  EXPECT_EQ(run_browser(browser.platform), 0);
  const std::vector<std::string> after = entries_of(browser.folder.path());
  for (const std::string& name : after) {
    EXPECT_FALSE(name.ends_with(".tmp") && name != "notes.tmp") << name;
  }
  EXPECT_TRUE(browser.folder.exists("notes.tmp"));
  EXPECT_TRUE(browser.folder.exists("session.json"));
  // The lock went with the run.
  EXPECT_TRUE(ProfileLock::try_lock(browser.folder.path()).locked());
}

}  // namespace
}  // namespace kv::testing
