/*
 * Checks how a download gets its path: the suggested name is used if anything usable is left of
 * it, then the last segment of the address, then "download". The result is then numbered until
 * neither a file in the folder nor a running download has it. The fixture gives each test an empty
 * folder and its own reservations, and choose() strips the folder so that tests compare bare
 * names. Choosing a path neither creates the file nor reserves the name, so a caller has to
 * reserve it before another download asks.
 */
#include "main/downloads/download_naming.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace kv {
namespace {

namespace fs = std::filesystem;

class DownloadNaming : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder's name, so tests running side by side do not see each
    // other's files.
    dir_ = fs::temp_directory_path() /
           ("kv-naming-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that was killed never reached TearDown. Its files would count as taken names and shift
    // the numbers expected here.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  void touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
  // The time is fixed at 1700000000, which makes the name used after all numbers are taken
  // predictable. Each result must lie in the chosen folder, whatever path the suggestion held.
  std::string choose(const std::string& url, const std::string& suggested) {
    const std::string path = choose_download_path(dir_.string(), url, suggested, reservations_, 1700000000);
    EXPECT_EQ(path.rfind(dir_.string() + "/", 0), 0u) << path;
    return path.substr(dir_.string().size() + 1);
  }

  fs::path dir_;
  DownloadReservations reservations_;
};

// A number goes before the last extension: with "report.pdf" and "report (1).pdf" taken, the next
// name is "report (2).pdf". The dot that starts ".config" does not begin an extension, so the
// number goes at the end. Invalid UTF-8 rejects the whole suggestion, while forbidden characters
// are only taken out of it.
TEST_F(DownloadNaming, NamesFromSuggestionAddressOrDefault) {
  struct Case {
    const char* why;
    std::vector<std::string> existing;
    std::string url;
    std::string suggested;
    std::string expected;
  };
  const Case cases[] = {
      {"suggested name kept", {}, "https://h.example/x", "report.pdf", "report.pdf"},
      {"suggested path reduced to its name", {}, "https://h.example/x", "/tmp/a/report.pdf", "report.pdf"},
      {"numbered past taken names", {"report.pdf", "report (1).pdf"}, "https://h.example/x", "report.pdf", "report (2).pdf"},
      {"forbidden characters removed", {}, "https://h.example/x", "a:b?.txt", "ab.txt"},
      {"nothing left gives the default", {}, "https://h.example/x", "???", "download"},
      {"white space only gives the default", {}, "https://h.example/x", " \t ", "download"},
      {"blanks inside stay", {}, "https://h.example/x", "my file.txt", "my file.txt"},
      {"control characters removed", {}, "https://h.example/x", "ev\x1bil\x7f\n.sh", "evil.sh"},
      // Regression: C1 controls (U+0085, U+009B) stayed in names, where a terminal reads them as commands.
      {"C1 control characters removed", {}, "https://h.example/x", "ev\xC2\x85il\xC2\x9B.sh", "evil.sh"},
      {"other two-byte characters kept", {}, "https://h.example/x", "caf\xC3\xA9\xC2\xA0.txt", "caf\xC3\xA9\xC2\xA0.txt"},
      {"address segment decoded", {}, "https://host.example/files/My%20File.zip", "", "My File.zip"},
      {"undecodable segment kept raw", {}, "https://host.example/f/a%FFb", "", "a%FFb"},
      {"address ending in a slash", {}, "https://host.example/dir/", "", "download"},
      {"unparsable address", {}, "not a url", "", "download"},
      {"invalid text in suggestion falls back to address", {}, "https://h.example/good.bin", "bad\xFF.bin", "good.bin"},
      {"dot-file has no extension", {".config"}, "https://h.example/x", ".config", ".config (1)"},
      {"only the last extension splits", {"archive.tar.gz"}, "https://h.example/x", "archive.tar.gz", "archive.tar (1).gz"},
      {"name without extension", {"README"}, "https://h.example/x", "README", "README (1)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    for (const auto& e : c.existing) touch(e);
    EXPECT_EQ(choose(c.url, c.suggested), c.expected);
    // The rows share one folder, and several expect the plain "report.pdf". A file left by an
    // earlier row would make them come out numbered.
    for (const auto& e : c.existing) fs::remove(dir_ / e);
  }
}

// Regression: a name reserved by a running download was handed out again and overwritten.
TEST_F(DownloadNaming, RunningDownloadsReserveTheirNames) {
  // No such file is on disk, so the reservation alone makes the name taken. It is held under the
  // download's key, 7, and releasing that key frees the name again.
  reservations_.reserve(7, (dir_ / "a.zip").string());
  EXPECT_EQ(choose("https://h.example/a.zip", ""), "a (1).zip");
  reservations_.release(7);
  EXPECT_EQ(choose("https://h.example/a.zip", ""), "a.zip");
}

// Regression: with every numbered name taken the plain name was returned and overwritten.
TEST_F(DownloadNaming, ExhaustedNumbersStillGiveAFreshName) {
  touch("f.txt");
  // Together with "f.txt" this takes all 10000 names the numbering can give. The fallback then
  // joins the time and a counter: "f (1700000000-1).txt".
  for (int n = 1; n <= 9999; ++n) touch("f (" + std::to_string(n) + ").txt");
  const std::string name = choose("https://h.example/x", "f.txt");
  EXPECT_EQ(name, "f (1700000000-1).txt");
  EXPECT_FALSE(fs::exists(dir_ / name));
}

TEST_F(DownloadNaming, LongNamesFitTheFileSystem) {
  // 300 letters and ".pdf" make 304 bytes, over the usual limit of 255 for one name. The cut has
  // to come out of the stem, since losing the extension would change how the file opens.
  const std::string name = choose("https://h.example/x", std::string(300, 'a') + ".pdf");
  EXPECT_LE(name.size(), 255u);
  EXPECT_EQ(name.substr(name.size() - 4), ".pdf");
  // Creating the file shows that the file system really takes a name of this length.
  std::ofstream(dir_ / name) << "x";
  EXPECT_TRUE(fs::exists(dir_ / name));
  // A multi-byte character is never split.
  std::string wide;
  for (int i = 0; i < 200; ++i) wide += "\xC3\xA9";
  const std::string cut = choose("https://h.example/x", wide);
  EXPECT_LE(cut.size(), 255u);
  // The name is made of two-byte characters only, 400 bytes in all. An odd length would mean the
  // cut had gone through the middle of one.
  EXPECT_EQ(cut.size() % 2, 0u);
}

// A trailing slash is ignored, so "/a/b/" gives "b". A path ending in ".." names no file and gives
// an empty string, as does an empty path; callers have to supply their own default.
TEST(DownloadFileName, LastComponent) {
  EXPECT_EQ(download_file_name("/a/b.txt"), "b.txt");
  EXPECT_EQ(download_file_name("b.txt"), "b.txt");
  EXPECT_EQ(download_file_name("/a/b/"), "b");
  EXPECT_EQ(download_file_name("/a/.."), "");
  EXPECT_EQ(download_file_name(""), "");
}

}  // namespace
}  // namespace kv
