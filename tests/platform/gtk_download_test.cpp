// Downloads against the real engine, served by a server on 127.0.0.1: the path the start
// callback returns is where the file lands, and start and end share one key per download.
#include <fstream>
#include <sstream>

#include "gtk_test_support.h"
#include "local_http_server.h"

namespace kv::platform::testing {
namespace {

// Drives real downloads through a view and compares what the callbacks reported with what is on
// disk. Each test starts a local server, fills the handlers with lambdas that append to local
// vectors, hands the options to make_view and then pumps until the vectors hold the expected
// number of entries. The assertions come after that wait, because the callbacks arrive while the
// loop is being pumped. The link test also records the navigation events, to show that a download
// leaves the page in place.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  // A file that cannot be opened yields no characters, so the result is an empty string and not an
  // exception. A missing file and an empty one therefore look the same here.
  content << in.rdbuf();
  return content.str();
}

// Since 7 shares no factor with 256, each run of 256 bytes holds every byte value once: index 0
// gives 3, index 36 gives 255, index 37 wraps to 6 and index 219 gives 0. Any text conversion or
// stop at a NUL on the way to disk would show in the comparison.
std::string payload(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + 3) % 256);
  return bytes;
}

class GtkDownloadTest : public GtkEngineTest {};

TEST_F(GtkDownloadTest, FileLandsAtThePathTheCallbackChose) {
  const std::string attachment = payload(200000);
  LocalHttpServer server([&](const HttpRequest& request) {
    if (request.path == "/report") {
      return HttpReply{200,
                       {{"Content-Type", "application/pdf"},
                        {"Content-Disposition", "attachment; filename=\"report.pdf\""}},
                       attachment};
    }
    if (request.path == "/archive.bin") {  // a type no page can show
      return HttpReply{200, {{"Content-Type", "application/octet-stream"}}, "raw bytes"};
    }
    return HttpReply{404, {{"Content-Type", "text/plain"}}, "no"};
  });
  std::vector<DownloadStart> starts;
  std::vector<DownloadEnd> ends;
  const std::string folder = dir_ + "/chosen";
  std::filesystem::create_directories(folder);
  WebViewOptions options;
  options.handlers.on_download_starting = [&](const DownloadStart& start) {
    starts.push_back(start);
    // The start is recorded before the name is built, so the count is already 1 for the first
    // download: renamed-1.dat, then renamed-2.dat. Neither name resembles the suggested one, so a
    // file found there can only have followed the callback's answer.
    return folder + "/renamed-" + std::to_string(starts.size()) + ".dat";
  };
  options.handlers.on_download_finished = [&](const DownloadEnd& end) { ends.push_back(end); };
  WebView& view = make_view(std::move(options));

  view.navigate(server.url("/report"));
  // The second download starts only after the first has ended. That keeps both vectors in the same
  // order, which the loop below relies on when it pairs ends[i] with starts[i].
  ASSERT_TRUE(pump_until([&] { return ends.size() == 1; }));
  view.navigate(server.url("/archive.bin"));
  ASSERT_TRUE(pump_until([&] { return ends.size() == 2; }));

  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(starts[0].url, server.url("/report"));
  EXPECT_EQ(starts[0].suggested_path, "report.pdf");
  EXPECT_EQ(starts[1].url, server.url("/archive.bin"));
  EXPECT_NE(starts[0].key, starts[1].key);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ends[i].key, starts[i].key);
    EXPECT_EQ(ends[i].url, starts[i].url);
    EXPECT_TRUE(ends[i].success);
    EXPECT_EQ(ends[i].path, folder + "/renamed-" + std::to_string(i + 1) + ".dat");
  }
  EXPECT_EQ(read_file(folder + "/renamed-1.dat"), attachment);
  EXPECT_EQ(read_file(folder + "/renamed-2.dat"), "raw bytes");
  // Nothing went under the suggested name.
  EXPECT_FALSE(std::filesystem::exists(folder + "/report.pdf"));
}

// Regression: the navigation that became a download ended as a failed load of the download's
// address, which then became the tab's address, title, history and session.
TEST_F(GtkDownloadTest, ADownloadLinkLeavesThePageAndItsAddress) {
  LocalHttpServer server([](const HttpRequest& request) {
    if (request.path == "/file.zip") {
      return HttpReply{200,
                       {{"Content-Type", "text/plain"}, {"Content-Disposition", "attachment; filename=\"f.zip\""}},
                       "zip bytes"};
    }
    return HttpReply{200, {{"Content-Type", "text/html"}},
                     "<title>page</title><a id='l' href='/file.zip'>get</a>"};
  });
  // The three logs tell apart a navigation that ended, one whose content began to load, and a
  // finished download.
  std::vector<std::pair<std::string, bool>> completed;
  std::vector<std::string> loading;
  std::vector<DownloadEnd> ends;
  const std::string target = dir_ + "/f.zip";
  WebViewOptions options;
  options.initial_url = server.url("/page.html");
  options.handlers.on_content_loading = [&](const std::string& url) { loading.push_back(url); };
  options.handlers.on_navigation_completed = [&](const std::string& url, bool ok) { completed.emplace_back(url, ok); };
  options.handlers.on_download_starting = [&](const DownloadStart&) { return target; };
  options.handlers.on_download_finished = [&](const DownloadEnd& end) { ends.push_back(end); };
  WebView& view = make_view(std::move(options));
  ASSERT_TRUE(pump_until([&] { return completed.size() == 1; }));

  view.run_script("document.getElementById('l').click()");
  // Waits for both results, so the test does not depend on which is reported first: the end of the
  // download, or the end of the navigation that turned into it. The first completed entry belongs
  // to the page itself.
  ASSERT_TRUE(pump_until([&] { return ends.size() == 1 && completed.size() == 2; }));
  EXPECT_TRUE(ends[0].success);
  EXPECT_EQ(read_file(target), "zip bytes");
  EXPECT_EQ(completed.back(), std::make_pair(std::string(), false)) << "no document of that address";
  // Just one entry: the click brought in no new document, although it did end a navigation.
  EXPECT_EQ(loading, std::vector<std::string>{server.url("/page.html")});
  EXPECT_EQ(view.current_url(), server.url("/page.html"));
}

TEST_F(GtkDownloadTest, AnExistingFileIsNotReplaced) {
  // The destination is never overwritten: the download fails and the old file stays. Guards
  // the engine's refusal to overwrite, which deletes the file it refused to replace.
  LocalHttpServer server([](const HttpRequest&) {
    return HttpReply{200, {{"Content-Type", "application/octet-stream"}}, "new content"};
  });
  // The old content is written through a temporary stream that closes at the end of its statement,
  // so the file is complete on disk before the view asks for a download.
  const std::string target = dir_ + "/taken.bin";
  { std::ofstream(target) << "old content"; }
  std::vector<DownloadEnd> ends;
  WebViewOptions options;
  options.handlers.on_download_starting = [&](const DownloadStart&) { return target; };
  options.handlers.on_download_finished = [&](const DownloadEnd& end) { ends.push_back(end); };
  WebView& view = make_view(std::move(options));
  view.navigate(server.url("/file.bin"));
  ASSERT_TRUE(pump_until([&] { return !ends.empty(); }));
  EXPECT_FALSE(ends.front().success);
  // Checked apart from the content, because read_file returns an empty string for a missing file;
  // this line tells a deleted file from an emptied one.
  EXPECT_TRUE(std::filesystem::exists(target));
  EXPECT_EQ(read_file(target), "old content");
  EXPECT_NE(ends.front().path, target);  // nothing was saved there
}

}  // namespace
}  // namespace kv::platform::testing
