// One writer per profile with the real browser: a second start through a link to the running
// browser's folder meets it, a start on a profile held by a browser that does not answer ends
// with code 1 and writes nothing, and a save that fails says so on standard error.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "browser_process.h"
#include "local_http_server.h"
#include "main/single_instance/single_instance_port.h"
#include "main/single_instance/single_instance_socket.h"
#include "profile_files.h"
#include "store/profile_lock.h"

namespace kv::e2e {
namespace {

std::vector<std::string> entries_of(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

bool has_visit(const std::vector<Visit>& history, const std::string& url) {
  return std::any_of(history.begin(), history.end(), [&](const Visit& v) { return v.url == url; });
}

// Regression: the port came from the folder's text, so a link gave a second browser on the same
// folder, and its files overwrote the first one's pages.
TEST(ProfileOwnerE2e, SecondBrowserThroughALinkHandsOverOrEnds) {
  LocalHttpServer server({{"/a.html", {"text/html; charset=utf-8", seen_page("a")}},
                          {"/b.html", {"text/html; charset=utf-8", seen_page("b")}}});
  ASSERT_NE(server.port(), 0);
  TempFolder folder;
  const std::string profile = folder.path() + "/profile";
  write_offline_settings(profile);
  std::filesystem::create_directory_symlink(profile, folder.path() + "/link");
  const std::string a = server.url("/a.html");
  const std::string b = server.url("/b.html");

  BrowserProcess first({"--profile", profile, a});
  ASSERT_TRUE(first.started());
  ASSERT_TRUE(server.wait_for_count("/seen?p=a", 1, std::chrono::seconds(120))) << first.stderr_text();

  BrowserProcess second({"--profile", folder.path() + "/link", b});
  const std::optional<int> code = second.wait(std::chrono::seconds(60));
  ASSERT_TRUE(code == 0 || code == 1) << "stderr:\n" << second.stderr_text();
  if (code == 0) {
    EXPECT_TRUE(server.wait_for_count("/seen?p=b", 1, std::chrono::seconds(60)))
        << "the running browser did not open the handed-over address";
  } else {
    EXPECT_NE(second.stderr_text().find("is in use by a browser that does not answer"), std::string::npos)
        << second.stderr_text();
  }

  EXPECT_EQ(close_browser(first), std::optional<int>(0)) << first.stderr_text();
  const std::optional<Session> session = saved_session(profile);
  ASSERT_TRUE(session.has_value());
  EXPECT_EQ(session->tabs.front(), a) << "the first browser's tab is kept";
  EXPECT_EQ(session->tabs.size(), code == 0 ? 2u : 1u);
  EXPECT_TRUE(has_visit(saved_history(profile), a)) << "the first browser's history is kept";
}

TEST(ProfileOwnerE2e, HeldProfileWithADeadListenerEndsWithOneAndWritesNothing) {
  TempFolder folder;
  const std::string profile = folder.path() + "/profile";
  ProfileLock owner = ProfileLock::try_lock(profile);
  ASSERT_TRUE(owner.locked()) << owner.error();
  // Takes connections into its backlog and never answers, as a hung browser would.
  Result<SocketFd> dead = listen_on_loopback(single_instance_port(profile), 16);
  ASSERT_TRUE(dead.ok()) << dead.error();
  const std::vector<std::string> before = entries_of(profile);

  BrowserProcess browser({"--profile", profile, "https://a.test/"});
  EXPECT_EQ(browser.wait(std::chrono::seconds(60)), std::optional<int>(1));
  EXPECT_EQ(browser.stderr_text(),
            "Korvel Browser: the profile " + profile + " is in use by a browser that does not answer\n");
  EXPECT_EQ(entries_of(profile), before) << "nothing written";
}

TEST(ProfileOwnerE2e, FailedSaveIsReportedOnStandardError) {
  LocalHttpServer server({{"/a.html", {"text/html; charset=utf-8", seen_page("a")}}});
  ASSERT_NE(server.port(), 0);
  TempFolder folder;
  const std::string profile = folder.path() + "/profile";
  write_offline_settings(profile);
  BrowserProcess browser({"--profile", profile, server.url("/a.html")});
  ASSERT_TRUE(browser.started());
  ASSERT_TRUE(server.wait_for_count("/seen?p=a", 1, std::chrono::seconds(120))) << browser.stderr_text();
  // A folder in session.json's place once the browser runs: the session cannot be saved, even
  // by root, and the browser did not refuse a file at start-up that it could keep aside.
  std::filesystem::create_directories(profile + "/session.json/kept");
  EXPECT_EQ(close_browser(browser), std::optional<int>(0));
  EXPECT_NE(browser.stderr_text().find("Korvel Browser: cannot save " + profile + "/session.json: Is a directory\n"),
            std::string::npos)
      << browser.stderr_text();
  EXPECT_TRUE(std::filesystem::is_directory(profile + "/session.json/kept"));
  for (const std::string& name : entries_of(profile)) EXPECT_FALSE(name.ends_with(".tmp")) << name;
}

}  // namespace
}  // namespace kv::e2e
