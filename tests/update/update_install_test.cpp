// Installing a release against the test's server: the policy checks, the download with its
// progress, size and digest checks, and the replacement of an executable in a folder of the
// test.
#include <gtest/gtest.h>
#include <signal.h>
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

  // Adds the reports to progress without clearing it; a test that installs twice has to do that in
  // between.
  Result<void> install(const Release& r, DownloadOptions options = {}) {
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
  Result<void> r = install(release());
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(folder.read("bin/korvel-browser"), new_bytes);
  struct stat info {};
  ASSERT_EQ(::stat(paths.executable_path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);  // the old file's mode
  EXPECT_EQ(folder_entries(folder.file("bin")), std::vector<std::string>{"korvel-browser"});
  EXPECT_TRUE(folder_entries(paths.work_folder).empty());  // the work file goes after success too
  // Progress every 262,144 bytes (at the first chunk boundary at or beyond) and once at the end.
  ASSERT_EQ(progress.size(), 3u);
  // The reports fall on chunk ends, and a chunk has at most 65,536 bytes, hence the upper bounds.
  // The second step counts from the first report, not from a multiple of 262,144. With full chunks
  // the reports come at 262,144, 524,288 and 600,000.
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
  // posix_spawn wants writable char pointers, so both texts are local strings that live past the
  // call. The 30 seconds only have to outlast the install.
  std::string exe = paths.executable_path, arg = "30";
  char* argv[] = {exe.data(), arg.data(), nullptr};
  ASSERT_EQ(posix_spawn(&child, exe.c_str(), nullptr, nullptr, argv, environ), 0);
  // Linux refuses to write into the file of a running program, so the install can succeed only by
  // putting another file under the name.
  Result<void> r = install(release());
  EXPECT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(folder.read("bin/korvel-browser"), new_bytes);
  int status = 0;
  // With WNOHANG, 0 means that the child exists and has not ended; a child that had ended would
  // give its pid.
  EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0);  // still running
  ::kill(child, SIGTERM);
  ::waitpid(child, &status, 0);
  // The child must have died from the signal sent here, not from a crash during the install.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
}

// The download's digest is compared with the release's trimmed and without regard to case; the
// signature covers the digest as given (only lower-cased).
TEST_F(InstallFixture, DigestCaseAndWhiteSpace) {
  Release r = release();
  for (char& c : r.sha256) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  r.sha256 = "  " + r.sha256 + " ";
  // Signed again because the added spaces are part of the signed text; the old signature would
  // fail before the download.
  r.signature = TestSigner::release_key().sign(release_signed_text(r));
  Result<void> result = install(r);
  EXPECT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(folder.read("bin/korvel-browser"), new_bytes);
}

// The cases follow the order of the checks: address, stated size and signature are refused without
// a request, while a wrong length, a wrong digest, a 404 or a stall shows only once the file was
// asked for. None of them may leave a trace.
TEST_F(InstallFixture, Refusals) {
  server.set("/missing-file", HttpRoute::with_body("").with_status(404));
  // Stops after 70,000 of the 600,000 bytes, so the attempt fails with a part already received.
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
    // 400 MiB are 419,430,400 bytes, and this is one more. The stated size is enough to refuse it.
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
    // No new signature is needed, as the size is not part of the signed text.
    r.size = 600'001;
    cases.push_back({"size differs", r, "size mismatch", true});
  }
  {
    Release r = release();
    // Changes one digit and signs the result, so the signature passes and the comparison with the
    // downloaded bytes has to catch it.
    r.sha256[10] = r.sha256[10] == '0' ? '1' : '0';
    cases.push_back({"one digit differs", resign(r), "checksum mismatch", true});
  }
  cases.push_back({"file missing", release("/missing-file"), "HTTP 404", true});
  cases.push_back({"transfer stalls", release("/stall"), "transfer stalled", true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server keeps its list of requests across the cases, so only the growth during this one
    // counts.
    const std::size_t before = server.requests().size();
    Result<void> r = install(c.release, DownloadOptions{300ms});
    EXPECT_EQ(r.ok() ? std::string() : r.error(), c.error);
    EXPECT_EQ(server.requests().size() > before, c.fetched);
    expect_unchanged();
  }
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
  // The download itself can succeed; what fails is placing the file in a folder that does not
  // exist. The work file has to go all the same.
  paths.executable_path = folder.file("no-such-folder/korvel-browser");
  Result<void> r = install(release());
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(folder_entries(paths.work_folder).empty());
}

// A file whose bytes on disk do not match the release never replaces the executable.
TEST_F(InstallFixture, ReplacementChecksTheCopyOnDisk) {
  // Calls the replacement directly, with a file one byte short. The stated size catches it first;
  // with size 0 that check falls away and the digest has to.
  folder.write("candidate", new_bytes.substr(0, 599'999));
  Release r = release();
  Result<void> result = replace_executable(paths.executable_path, folder.file("candidate"), r);
  EXPECT_EQ(result.ok() ? std::string() : result.error(), "size mismatch");
  r.size = 0;
  result = replace_executable(paths.executable_path, folder.file("candidate"), r);
  EXPECT_EQ(result.ok() ? std::string() : result.error(), "checksum mismatch");
  EXPECT_EQ(folder.read("bin/korvel-browser"), "old program");
  EXPECT_EQ(folder_entries(folder.file("bin")), std::vector<std::string>{"korvel-browser"});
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
