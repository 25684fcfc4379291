// One writer per profile with the real browser: a second start through a link to the running
// browser's folder meets it, a start on a profile held by a browser that does not answer ends
// with code 1 and writes nothing, and a save that fails says so on standard error.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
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

// Every file below `folder` with its bytes, to tell that nothing changed.
std::map<std::string, std::string> contents_of(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    files[entry.path().string()] = entry.is_regular_file() ? file_bytes(entry.path()).value_or("?") : "<folder>";
  }
  return files;
}

// A second path to a folder (mount --bind), read-only when asked; unmounted at the end. Needs
// root; `error` says why it could not be made.
class BindMount {
 public:
  BindMount(const std::string& source, const std::string& target, bool read_only) : target_(target) {
    std::filesystem::create_directories(target);
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      error_ = std::string("mount --bind: ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
    if (read_only && ::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
      error_ = std::string("remount read-only: ") + std::strerror(errno);
    }
  }
  ~BindMount() {
    if (mounted_) ::umount2(target_.c_str(), MNT_DETACH);
  }
  const std::string& error() const { return error_; }

 private:
  std::string target_;
  bool mounted_ = false;
  std::string error_;
};

// Where the line occurs in `text`, how many times.
std::size_t count_of(const std::string& text, const std::string& line) {
  std::size_t count = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  return count;
}

// Regression: the port came from the folder's text, so a link gave a second browser on the same
// folder, and its files overwrote the first one's pages.
TEST(ProfileOwnerE2e, SecondBrowserThroughALinkHandsOver) {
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

  // The link resolves to the running browser's key: the start hands over, as it always did.
  BrowserProcess second({"--profile", folder.path() + "/link", b});
  EXPECT_EQ(second.wait(std::chrono::seconds(60)), std::optional<int>(0)) << "stderr:\n" << second.stderr_text();
  EXPECT_TRUE(server.wait_for_count("/seen?p=b", 1, std::chrono::seconds(60)))
      << "the running browser did not open the handed-over address";

  EXPECT_EQ(close_browser(first), std::optional<int>(0)) << first.stderr_text();
  EXPECT_EQ(saved_session(profile), (Session{{a, b}, 1}));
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

// Regression: through a bind mount the second start said the profile was held by a browser that
// does not answer, though that browser answers, on the port of its own path.
TEST(ProfileOwnerE2e, ASecondPathThroughABindMountIsNamedAsSuch) {
  LocalHttpServer server({{"/a.html", {"text/html; charset=utf-8", seen_page("a")}}});
  ASSERT_NE(server.port(), 0);
  TempFolder folder;
  const std::string profile = folder.path() + "/profile";
  const std::string other_path = folder.path() + "/other-path";
  write_offline_settings(profile);
  BindMount mount(profile, other_path, false);
  if (!mount.error().empty()) GTEST_SKIP() << "a second path needs a bind mount: " << mount.error();

  BrowserProcess first({"--profile", profile, server.url("/a.html")});
  ASSERT_TRUE(server.wait_for_count("/seen?p=a", 1, std::chrono::seconds(120))) << first.stderr_text();
  BrowserProcess second({"--profile", other_path, "https://b.test/"});
  EXPECT_EQ(second.wait(std::chrono::seconds(60)), std::optional<int>(1));
  EXPECT_EQ(second.stderr_text(), "Korvel Browser: the profile " + other_path +
                                      " is in use by another browser started with another path to it\n");
  EXPECT_EQ(close_browser(first), std::optional<int>(0)) << first.stderr_text();
}

// Regression: the lock was only in the local data folder, so two starts with one settings folder
// and two local ones both ran and both wrote settings.json, and the second removed the first
// one's temporary saves there.
TEST(ProfileOwnerE2e, OneSettingsFolderServesOneBrowser) {
  LocalHttpServer server({{"/a.html", {"text/html; charset=utf-8", seen_page("a")}}});
  ASSERT_NE(server.port(), 0);
  TempFolder folder;
  const std::string config = folder.path() + "/config";
  const std::string settings_folder = config + "/Korvel Browser";
  write_offline_settings(settings_folder);
  const auto environment = [&](const std::string& data) {
    return std::vector<std::string>{"XDG_CONFIG_HOME=" + config, "XDG_DATA_HOME=" + folder.path() + "/" + data,
                                    "XDG_CACHE_HOME=" + folder.path() + "/cache"};
  };
  BrowserProcess first({server.url("/a.html")}, environment("data1"));
  ASSERT_TRUE(server.wait_for_count("/seen?p=a", 1, std::chrono::seconds(120))) << first.stderr_text();
  // A save of the first browser in progress: the second start must not take it away.
  const std::string in_progress = settings_folder + "/settings.0123456789abcdef.tmp";
  std::ofstream(in_progress) << "{";
  BrowserProcess second({"https://b.test/"}, environment("data2"));
  EXPECT_EQ(second.wait(std::chrono::seconds(60)), std::optional<int>(1));
  EXPECT_EQ(second.stderr_text(), "Korvel Browser: the settings folder " + settings_folder +
                                      " is in use by another browser started with another local data folder\n");
  EXPECT_TRUE(std::filesystem::exists(in_progress));
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/data2/Korvel Browser/session.json"));
  EXPECT_EQ(close_browser(first), std::optional<int>(0)) << first.stderr_text();
}

// Regression: a read-only profile without profile.lock did not start ("cannot open
// .../profile.lock: Read-only file system"), and with the lock file there it reported every
// save that failed.
TEST(ProfileOwnerE2e, AReadOnlyProfileRunsSaysSoOnceAndSavesNothing) {
  LocalHttpServer server({{"/a.html", {"text/html; charset=utf-8", seen_page("a")}}});
  ASSERT_NE(server.port(), 0);
  TempFolder folder;
  const std::string profile = folder.path() + "/profile";
  write_offline_settings(profile);
  for (const bool lock_file : {false, true}) {
    SCOPED_TRACE(lock_file ? "with an empty profile.lock" : "without profile.lock");
    if (lock_file) std::ofstream(profile + "/profile.lock");
    const std::string view = folder.path() + (lock_file ? "/read-only-locked" : "/read-only");
    BindMount mount(profile, view, true);
    if (!mount.error().empty()) GTEST_SKIP() << "a read-only profile needs a bind mount: " << mount.error();
    const auto before = contents_of(profile);
    BrowserProcess browser({"--profile", view, server.url("/a.html")});
    ASSERT_TRUE(server.wait_for_count("/seen?p=a", lock_file ? 2 : 1, std::chrono::seconds(120)))
        << browser.stderr_text();
    EXPECT_EQ(close_browser(browser), std::optional<int>(0)) << browser.stderr_text();
    EXPECT_EQ(count_of(browser.stderr_text(), "Korvel Browser: the profile " + view +
                                                  " is read-only: nothing will be saved\n"),
              1u)
        << browser.stderr_text();
    EXPECT_EQ(count_of(browser.stderr_text(), "cannot save"), 0u) << browser.stderr_text();
    EXPECT_EQ(contents_of(profile), before);
  }
}

}  // namespace
}  // namespace kv::e2e
