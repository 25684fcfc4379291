// Downloads of the real browser: a file a page's link leads to, served as an attachment whose
// suggested name needs cleaning, lands under the cleaned name in the Downloads folder (the
// desktop's download folder, else the one in the profile) without replacing a file, with its
// bytes intact, and is listed in downloads.json once it ended; one cut short is not listed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "browser_process.h"
#include "local_http_server.h"
#include "profile_files.h"

namespace kv::e2e {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(120);

// Every byte value, so that nothing on the way may treat the file as text.
std::string file_content() {
  std::string bytes;
  for (int round = 0; round < 64; ++round) {
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value ^ round);
  }
  return bytes;
}

// A page that follows its link to `target` once it has loaded (and `before`, its other content).
std::string start_page(const std::string& target, const std::string& before = "") {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>start</title></head><body>" + before +
         "<a id=\"get\" href=\"" + target + "\">get</a><script>addEventListener('load', function () {"
         "fetch('/seen?p=start').then(function () { document.getElementById('get').click(); }); });"
         "</script></body></html>";
}

// Waits until downloads.json lists `count` downloads; the list last read.
std::vector<SavedDownload> wait_for_saved_downloads(const std::string& profile, std::size_t count,
                                                    std::chrono::seconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  std::vector<SavedDownload> saved = saved_downloads(profile);
  while (saved.size() < count && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    saved = saved_downloads(profile);
  }
  return saved;
}

// Whether the file at `path` holds exactly `bytes` (compared quietly: a mismatch prints sizes).
::testing::AssertionResult holds_bytes(const std::string& path, const std::string& bytes) {
  const auto found = file_bytes(path);
  if (!found) return ::testing::AssertionFailure() << path << " cannot be read";
  if (*found != bytes) {
    return ::testing::AssertionFailure() << path << " holds " << found->size() << " other bytes, not the "
                                         << bytes.size() << " expected";
  }
  return ::testing::AssertionSuccess();
}

void write_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The browser's environment: a desktop configuration whose user-dirs.dirs names the download
// folder, or names none (`download_dir` empty).
std::vector<std::string> desktop_environment(const std::string& root, const std::string& download_dir) {
  const std::string config = root + "/config";
  write_file(config + "/user-dirs.dirs",
             download_dir.empty() ? "XDG_DOCUMENTS_DIR=\"" + root + "/documents\"\n"
                                  : "XDG_DOWNLOAD_DIR=\"" + download_dir + "\"\n");
  return {"XDG_CONFIG_HOME=" + config};
}

// The engine hands over the suggested name with reserved characters already replaced by "_"
// and folders dropped; the browser places it, numbers it when taken, and lists it when done.
TEST(DownloadsE2e, AttachmentLandsUnderItsCleanedNameAndIsListedAsDone) {
  struct Case {
    const char* label;
    const char* path;         // the download's address on the server
    const char* disposition;
    bool desktop_folder;      // user-dirs.dirs names a download folder; else the profile's is used
    const char* existing;     // a file already in the folder under this name, or null
    const char* saved_name;
  };
  const Case cases[] = {
      {"reserved characters", "/files/report", "attachment; filename=\"re:port?.txt\"", true, nullptr,
       "re_port_.txt"},
      {"name already taken", "/files/report", "attachment; filename=\"re:port?.txt\"", true, "re_port_.txt",
       "re_port_ (1).txt"},
      {"folders in the name", "/files/report", "attachment; filename=\"../../escape.txt\"", true, nullptr,
       "escape.txt"},
      {"name from the address", "/files/My%20Re%3Aport%3F.txt", "attachment", true, nullptr, "My Re_port_.txt"},
      {"no desktop download folder", "/files/report", "attachment; filename=\"<re|port>.txt\"", false, nullptr,
       "_re_port_.txt"},
  };
  const std::string content = file_content();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LocalHttpServer server({{"/start.html", {"text/html; charset=utf-8", start_page(c.path)}},
                            {c.path, {"application/octet-stream", content}}});
    ASSERT_NE(server.port(), 0);
    server.set_headers(c.path, {std::string("Content-Disposition: ") + c.disposition});
    TempFolder folder;
    const std::string profile = folder.path() + "/profile";
    write_offline_settings(profile);
    const std::string downloads = c.desktop_folder ? folder.path() + "/desktop downloads" : profile + "/Downloads";
    const auto environment = desktop_environment(folder.path(), c.desktop_folder ? downloads : "");
    const std::string older = "an older file of the user";
    if (c.existing) write_file(downloads + "/" + c.existing, older);

    BrowserProcess browser({"--profile", profile, server.url("/start.html")}, environment);
    ASSERT_TRUE(browser.started());
    EXPECT_EQ(wait_for_saved_downloads(profile, 1, kStartLimit).size(), 1u)
        << "no finished download listed; stderr:\n" << browser.stderr_text();
    ASSERT_EQ(close_browser(browser), std::optional<int>(0)) << browser.stderr_text();

    const std::string path = downloads + "/" + c.saved_name;
    EXPECT_TRUE(holds_bytes(path, content));
    if (c.existing) {
      EXPECT_TRUE(holds_bytes(downloads + "/" + c.existing, older));
    }
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(downloads)) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names.size(), c.existing ? 2u : 1u) << ::testing::PrintToString(names);
    EXPECT_FALSE(std::filesystem::exists(folder.path() + "/escape.txt"));
    const auto saved = saved_downloads(profile);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].url, server.url(c.path));
    EXPECT_EQ(saved[0].path, path);
  }
}

// A transfer that ends before its announced length is a failed download: never listed as done.
TEST(DownloadsE2e, TransferCutShortIsNotListed) {
  const std::string content = file_content();
  const std::string page = start_page("/files/whole", "<iframe src=\"/files/cut\"></iframe>");
  LocalHttpServer server({{"/start.html", {"text/html; charset=utf-8", page}},
                          {"/files/cut", {"application/octet-stream", content}},
                          {"/files/whole", {"application/octet-stream", content}}});
  ASSERT_NE(server.port(), 0);
  server.set_headers("/files/cut", {"Content-Disposition: attachment; filename=\"cut.bin\""});
  server.set_cut_short("/files/cut", 100000);
  server.set_headers("/files/whole", {"Content-Disposition: attachment; filename=\"whole.bin\""});
  TempFolder folder;
  const std::string profile = folder.path() + "/profile";
  write_offline_settings(profile);
  const std::string downloads = folder.path() + "/downloads";
  BrowserProcess browser({"--profile", profile, server.url("/start.html")},
                         desktop_environment(folder.path(), downloads));
  ASSERT_TRUE(browser.started());
  EXPECT_FALSE(server.wait_for("/files/cut", kStartLimit).empty());
  EXPECT_EQ(wait_for_saved_downloads(profile, 1, kStartLimit).size(), 1u) << browser.stderr_text();
  ASSERT_EQ(close_browser(browser), std::optional<int>(0)) << browser.stderr_text();

  const auto saved = saved_downloads(profile);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].path, downloads + "/whole.bin");
  EXPECT_TRUE(holds_bytes(downloads + "/whole.bin", content));
  // The partial file does not stay behind under the name of a finished one.
  EXPECT_FALSE(std::filesystem::exists(downloads + "/cut.bin"));
}

}  // namespace
}  // namespace kv::e2e
