// Installing a release against the test's server: the policy checks, the download with its
// progress, size and digest checks, and the replacement of an executable in a folder of the
// test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "support/test_http_server.h"
#include "support/test_signer.h"
#include "update/executable_replacement.h"
#include "update/release_signature.h"
#include "update/update_install.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using testing::HttpRoute;
using testing::TempFolder;
using testing::TestHttpServer;
using testing::TestSigner;

// i * 7 alone would repeat every 256 bytes. Adding i / 251 shifts the pattern, so byte 0 is 0 and
// byte 256 is 1, and a block that is lost or out of place changes the content.
std::string program_bytes(std::size_t size) {
  std::string bytes;
  bytes.reserve(size);
  for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<char>((i * 7 + i / 251) & 0xFF));
  return bytes;
}

// A missing folder gives an empty list, not a failure, so "no work file left" also holds where the
// work folder was never made. The names are sorted because the order of a directory listing is not
// defined.
std::vector<std::string> folder_entries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// An executable "korvel-browser" (mode 0755) in bin/, the work folder in data/updates.
struct InstallFixture : ::testing::Test {
  TempFolder folder;
  TestHttpServer server;
  InstallPaths paths;
  // More than two progress steps of 262,144 bytes and less than three, which gives two reports on
  // the way and one at the end.
  std::string new_bytes = program_bytes(600'000);
  std::vector<std::pair<uint64_t, uint64_t>> progress;

  void SetUp() override {
    std::filesystem::create_directories(folder.file("bin"));
    folder.write("bin/korvel-browser", "old program");
    ::chmod(folder.file("bin/korvel-browser").c_str(), 0755);
    // Only bin/ exists at this point; making data/updates is left to the installer.
    paths = {folder.file("data/updates"), folder.file("bin/korvel-browser")};
    server.set("/new", HttpRoute::with_body(new_bytes));
  }

  // Size and digest are those of new_bytes whatever the path, so a route that answers something
  // else does not match its release.
  Release release(const std::string& path = "/new") {
    return TestSigner::release_key().signed_release("0.1.6", server.url(path), new_bytes);
  }

  Result<Replacement> install(const Release& r, DownloadOptions options = {}) {
    return install_update(r, paths, [this](uint64_t received, uint64_t total) {
      progress.emplace_back(received, total);
    }, options);
  }

  // Nothing of the attempt is left: the executable as before, no work file, no copy.
  void expect_unchanged() {
    EXPECT_EQ(folder.read("bin/korvel-browser"), "old program");
    // Comparing the whole listing also finds a temporary copy left beside the executable.
    EXPECT_EQ(folder_entries(folder.file("bin")), std::vector<std::string>{"korvel-browser"});
    EXPECT_TRUE(folder_entries(paths.work_folder).empty());
  }
};

TEST_F(InstallFixture, ReplacesTheExecutable) {
  Result<Replacement> r = install(release());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->replaced);
  EXPECT_EQ(r->version, "0.1.6");
  EXPECT_EQ(folder.read("bin/korvel-browser"), new_bytes);
  struct stat info {};
  ASSERT_EQ(::stat(paths.executable_path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);  // the old file's mode
  EXPECT_EQ(folder_entries(folder.file("bin")), std::vector<std::string>{"korvel-browser"});
  EXPECT_TRUE(folder_entries(paths.work_folder).empty());  // the work file goes after success too
  // Progress every 262,144 bytes (at the first chunk boundary at or beyond) and once at the end.
  ASSERT_EQ(progress.size(), 3u);
  EXPECT_GE(progress[0].first, 262'144u);
  EXPECT_LT(progress[0].first, 262'144u + 65'536u);
  EXPECT_GE(progress[1].first, progress[0].first + 262'144u);
  EXPECT_LT(progress[1].first, progress[0].first + 262'144u + 65'536u);
  EXPECT_EQ(progress[2].first, 600'000u);
  for (const auto& point : progress) EXPECT_EQ(point.second, 600'000u);
}

// The running program keeps its own file: a process started from the old executable goes on.
TEST_F(InstallFixture, RunningProcessUnharmed) {
  std::filesystem::copy_file("/bin/sleep", paths.executable_path, std::filesystem::copy_options::overwrite_existing);
  pid_t child = 0;
  std::string exe = paths.executable_path, arg = "30";
  char* argv[] = {exe.data(), arg.data(), nullptr};
  ASSERT_EQ(posix_spawn(&child, exe.c_str(), nullptr, nullptr, argv, environ), 0);
  Result<Replacement> r = install(release());
  EXPECT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(folder.read("bin/korvel-browser"), new_bytes);
  int status = 0;
  EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0);  // still running
  ::kill(child, SIGTERM);
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

// The download's digest is compared with the release's trimmed and without regard to case; the
// signature covers the digest as given (only lower-cased).
TEST_F(InstallFixture, DigestCaseAndWhiteSpace) {
  Release r = release();
  for (char& c : r.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  r.sha256 = "  " + r.sha256 + " ";
  r.signature = TestSigner::release_key().sign(release_signed_text(r));
  Result<Replacement> result = install(r);
  EXPECT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(folder.read("bin/korvel-browser"), new_bytes);
}

TEST_F(InstallFixture, Refusals) {
  server.set("/missing-file", HttpRoute::with_body("").with_status(404));
  server.set("/stall", HttpRoute::with_body(new_bytes).stalling_after(70'000));
  auto resign = [](Release r) {
    r.signature = TestSigner::release_key().sign(release_signed_text(r));
    return r;
  };
  struct Case {
    const char* name;
    Release release;
    std::string error;
    bool fetched;  // whether the file was asked for
  };
  std::vector<Case> cases;
  {
    Release r = release();
    r.url = "http://example.com/new";
    cases.push_back({"plain http to another host", resign(r), "insecure download", false});
    r.url = "http://[::1]/new";
    cases.push_back({"plain http to ::1", resign(r), "insecure download", false});
    r.url = "::not a url";
    cases.push_back({"not an address", resign(r), "invalid URL", false});
  }
  {
    Release r = release();
    r.size = 419'430'401;
    cases.push_back({"over 400 MiB", r, "update too large", false});
  }
  {
    Release r = release();
    r.signature = TestSigner::other_key().sign("x");
    cases.push_back({"signature checked again before anything is fetched", r, "signature mismatch", false});
  }
  {
    Release r = release();
    r.size = 600'001;
    cases.push_back({"size differs", r, "size mismatch", true});
  }
  {
    Release r = release();
    r.sha256[10] = r.sha256[10] == '0' ? '1' : '0';
    cases.push_back({"one digit differs", resign(r), "checksum mismatch", true});
  }
  cases.push_back({"file missing", release("/missing-file"), "HTTP 404", true});
  cases.push_back({"transfer stalls", release("/stall"), "transfer stalled", true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = server.requests().size();
    Result<Replacement> r = install(c.release, DownloadOptions{300ms});
    EXPECT_EQ(r.ok() ? std::string() : r.error(), c.error);
    EXPECT_EQ(server.requests().size() > before, c.fetched);
    expect_unchanged();
  }
}

// A redirect whose body never ends held an install for ever: its bytes now count against the
// cap, and below the cap the overall limit, scaled to the announced size, ends it.
TEST_F(InstallFixture, EndlessRedirectBodyEnds) {
  HttpRoute flood = HttpRoute::redirect("/new");
  flood.body = std::string(65'536, 'r');
  server.set("/flood", std::move(flood).endless());
  HttpRoute trickle = HttpRoute::redirect("/new");
  trickle.body = std::string(4096, 't');
  server.set("/trickle", std::move(trickle).endless(20ms));
  Result<Replacement> r = install(release("/flood"));
  EXPECT_EQ(r.ok() ? std::string() : r.error(), "response too large");
  expect_unchanged();
  r = install(release("/trickle"), DownloadOptions{kUpdateStallWindow, 1s});
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("timed out"), std::string::npos) << r.error();
  expect_unchanged();
  EXPECT_EQ(server.count("/new"), 0u);
  // The default limit grows with the size and is bounded when none is announced.
  EXPECT_LT(update_download_time_limit(1'000'000), update_download_time_limit(100'000'000));
  EXPECT_EQ(update_download_time_limit(0), update_download_time_limit(kUpdateMaxBytes));
  EXPECT_LT(update_download_time_limit(0), std::chrono::hours(4));
}

TEST_F(InstallFixture, SizeZeroTakesTheAnnouncedLength) {
  Release r = release();
  // 0 means that the release states no size. The total then comes from the length the server
  // announces, and stays 0 in the reports when it announces none.
  r.size = 0;
  ASSERT_TRUE(install(r).ok());
  EXPECT_EQ(progress.back(), std::make_pair(uint64_t{600'000}, uint64_t{600'000}));
  progress.clear();
  server.set("/unannounced", HttpRoute::with_body(new_bytes).without_length());
  r = release("/unannounced");
  r.size = 0;
  ASSERT_TRUE(install(r).ok());
  EXPECT_EQ(progress.back(), std::make_pair(uint64_t{600'000}, uint64_t{0}));
}

TEST_F(InstallFixture, UnwritableExecutableFolder) {
  paths.executable_path = folder.file("no-such-folder/korvel-browser");
  Result<Replacement> r = install(release());
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(folder_entries(paths.work_folder).empty());
}

// A file whose bytes on disk do not match the release never replaces the executable.
TEST_F(InstallFixture, ReplacementChecksTheCopyOnDisk) {
  folder.write("candidate", new_bytes.substr(0, 599'999));
  Release r = release();
  Result<Replacement> result = replace_executable(paths.executable_path, folder.file("candidate"), r);
  EXPECT_EQ(result.ok() ? std::string() : result.error(), "size mismatch");
  r.size = 0;
  result = replace_executable(paths.executable_path, folder.file("candidate"), r);
  EXPECT_EQ(result.ok() ? std::string() : result.error(), "checksum mismatch");
  EXPECT_EQ(folder.read("bin/korvel-browser"), "old program");
  EXPECT_EQ(folder_entries(folder.file("bin")), std::vector<std::string>{"korvel-browser"});
}

// A program file that states `version` when asked, as the real executable does.
std::string program_stating(const std::string& version) {
  return "#!/bin/sh\n[ \"$1\" = --version ] && echo " + version + "\n";
}

Release release_of(const std::string& version, const std::string& bytes) {
  return TestSigner::release_key().signed_release(version, "https://cdn.test/new", bytes);
}

// The copy is made under a name of its own, exclusively: a second replacement started while the
// first has its copy open works on another file, and both end whole.
TEST_F(InstallFixture, EachReplacementHasItsOwnCopy) {
  folder.write("first", "first program");
  folder.write("second", "second program");
  std::vector<std::string> copies;
  Result<Replacement> inner = make_error("not run");
  ReplaceHooks hooks;
  hooks.copy_created = [&](const std::string& copy) {
    copies.push_back(copy);
    if (copies.size() > 1) return;
    inner = replace_executable(paths.executable_path, folder.file("second"), release_of("0.1.6", "second program"),
                               hooks);
  };
  Result<Replacement> outer =
      replace_executable(paths.executable_path, folder.file("first"), release_of("0.1.7", "first program"), hooks);
  ASSERT_TRUE(inner.ok()) << inner.error();
  ASSERT_TRUE(outer.ok()) << outer.error();
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_NE(copies[0], copies[1]);
  for (const std::string& copy : copies) {
    const std::string name = std::filesystem::path(copy).filename().string();
    EXPECT_EQ(name.size(), kExecutableCopyPrefix.size() + 6);
    EXPECT_TRUE(name.starts_with(kExecutableCopyPrefix));
  }
  EXPECT_EQ(folder.read("bin/korvel-browser"), "first program");
  EXPECT_EQ(folder_entries(folder.file("bin")), std::vector<std::string>{"korvel-browser"});
}

// A folder flush that fails after the rename: the new file is in place, so the result says
// installed, with the error kept for standard error.
TEST_F(InstallFixture, FailedFolderFlushAfterTheRenameIsInstalled) {
  folder.write("candidate", new_bytes);
  ReplaceHooks hooks;
  hooks.sync_folder = [](const std::string&) -> Result<void> { return make_error("Input/output error"); };
  Result<Replacement> r = replace_executable(paths.executable_path, folder.file("candidate"), release(), hooks);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->replaced);
  EXPECT_EQ(r->version, "0.1.6");
  EXPECT_NE(r->warning.find("Input/output error"), std::string::npos);
  EXPECT_EQ(folder.read("bin/korvel-browser"), new_bytes);
}

// An executable on disk that states a version the release is not newer than stays: another
// browser started from it installed that one.
TEST_F(InstallFixture, NeverReplacesANewerExecutable) {
  folder.write("bin/korvel-browser", program_stating("0.1.7"));
  const std::string on_disk = folder.read("bin/korvel-browser");
  EXPECT_EQ(read_executable_version(paths.executable_path), "0.1.7");
  for (const char* version : {"0.1.6", "0.1.7"}) {
    SCOPED_TRACE(version);
    Result<Replacement> r = install(TestSigner::release_key().signed_release(version, server.url("/new"), new_bytes));
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_FALSE(r->replaced);
    EXPECT_EQ(r->version, "0.1.7");
    EXPECT_EQ(folder.read("bin/korvel-browser"), on_disk);
    EXPECT_EQ(folder_entries(folder.file("bin")), std::vector<std::string>{"korvel-browser"});
    EXPECT_TRUE(folder_entries(paths.work_folder).empty());
  }
  Result<Replacement> r = install(TestSigner::release_key().signed_release("0.1.8", server.url("/new"), new_bytes));
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_TRUE(r->replaced);
  EXPECT_EQ(folder.read("bin/korvel-browser"), new_bytes);
  // A file that states nothing usable has no version.
  for (const std::string& text : {std::string("#!/bin/sh\necho 'not a version!'\n"), std::string("#!/bin/sh\nexit 3\n"),
                                  "#!/bin/sh\necho " + std::string(41, '1') + "\n", std::string("plain bytes")}) {
    folder.write("bin/korvel-browser", text);
    EXPECT_EQ(read_executable_version(paths.executable_path), std::nullopt) << text;
  }
}

// Two browser processes sharing one executable, A installing 0.1.7 and B (its server rolled
// back) 0.1.6, first one after the other, then at the same time: the file never goes back, and
// B learns the version that is in place.
TEST(TwoProcesses, NeverDowngradeASharedExecutable) {
  TempFolder folder;
  std::filesystem::create_directories(folder.file("bin"));
  const std::string exe = folder.file("bin/korvel-browser");
  folder.write("bin/korvel-browser", program_stating("0.1.5"));
  ::chmod(exe.c_str(), 0755);
  folder.write("a", program_stating("0.1.7"));
  folder.write("b", program_stating("0.1.6"));
  // Runs one replacement in a child process; its exit status is 0 when the version now in place
  // is `expect_in_place`.
  auto start = [&](const std::string& file, const std::string& version, const std::string& expect_in_place) {
    const pid_t child = ::fork();
    if (child == 0) {
      Result<Replacement> r = replace_executable(exe, folder.file(file), release_of(version, folder.read(file)));
      ::_exit(r.ok() && r->version == expect_in_place ? 0 : 1);
    }
    return child;
  };
  auto finished_well = [](pid_t child) {
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  };
  EXPECT_TRUE(finished_well(start("a", "0.1.7", "0.1.7")));
  EXPECT_TRUE(finished_well(start("b", "0.1.6", "0.1.7")));
  EXPECT_EQ(read_executable_version(exe), "0.1.7");
  for (int round = 0; round < 5; ++round) {
    folder.write("bin/korvel-browser", program_stating("0.1.5"));
    const pid_t a = start("a", "0.1.7", "0.1.7");
    const pid_t b = start("b", "0.1.6", "");
    finished_well(a);
    finished_well(b);
    EXPECT_EQ(read_executable_version(exe), "0.1.7") << "round " << round;
  }
  EXPECT_EQ(folder_entries(folder.file("bin")), std::vector<std::string>{"korvel-browser"});
}

// What a killed install leaves is removed, and only that: work files and copies of this
// program's naming that no install holds.
TEST_F(InstallFixture, LeftoversOfKilledInstalls) {
  std::filesystem::create_directories(paths.work_folder);
  folder.write("bin/.korvel-browser-new-Ab3xY9", "left by a kill");
  folder.write("bin/.korvel-browser-new-busy01", "being written");
  folder.write("bin/.korvel-browser-new-toolong1", "other name");
  folder.write("bin/.korvel-browser-new-ab_xy9", "other name");
  folder.write("bin/notes.txt", "the user's");
  folder.write("data/updates/korvel-browser-0.1.6.part", "left by a kill");
  folder.write("data/updates/korvel-browser-.part", "left by a kill");
  folder.write("data/updates/other.part", "not ours");
  folder.write("data/updates/korvel-browser-0.1.6.txt", "not ours");
  const int busy = ::open(folder.file("bin/.korvel-browser-new-busy01").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(::flock(busy, LOCK_EX), 0);
  remove_update_leftovers(paths);
  ::close(busy);
  EXPECT_EQ(folder_entries(folder.file("bin")),
            (std::vector<std::string>{".korvel-browser-new-ab_xy9", ".korvel-browser-new-busy01",
                                      ".korvel-browser-new-toolong1", "korvel-browser", "notes.txt"}));
  EXPECT_EQ(folder_entries(paths.work_folder), (std::vector<std::string>{"korvel-browser-0.1.6.txt", "other.part"}));
}

// The answer comes from trying to create a file beside the executable. /proc stands for the
// refusing folder because not even root can create files there, whereas root gets past ordinary
// permission bits.
TEST(CanSelfUpdateInPlace, Table) {
  TempFolder folder;
  struct Case {
    const char* name;
    bool packaged;
    std::string executable;
    bool expected;
  } cases[] = {
      {"writable folder", false, folder.file("korvel-browser"), true},
      {"packaged app", true, folder.file("korvel-browser"), false},
      {"no executable path", false, "", false},
      {"folder missing", false, folder.file("gone/korvel-browser"), false},
      {"folder the system refuses", false, "/proc/korvel-browser", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The number ends up in the name of the probe file, which lets the last check look for exactly
    // that file.
    EXPECT_EQ(can_self_update_in_place(c.packaged, c.executable, 4242), c.expected);
  }
  EXPECT_FALSE(folder.exists(".korvel-browser-write-4242"));  // the probe is deleted again
}

}  // namespace
}  // namespace kv
