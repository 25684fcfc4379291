// Downloads whose transfer stops before the length the server announced: the engine itself
// reports them as finished, the backend reports them failed and removes the partial file. A
// compressed transfer, whose announced length is not the file's, still succeeds.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../e2e/local_http_server.h"
#include "gtk_test_support.h"

namespace kv::platform::testing {
namespace {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// "compressed text " 256 times, gzip-compressed.
const std::string kGzipBody(
    "\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\x03\xed\xc7\x31\x0d\x00\x20\x0c\x00\x30\x2b\x78\x83\x9d\x04\xc2"
    "\x76\x20\x1f\x1f\xa4\xfd\xda\xd7\xdc\x27\x32\x63\xb4\x8a\x5b\xad\xbb\xbb\xbb\xbb\xbb\xbb\xbb\xfb\x77"
    "\x7f\xb9\x5a\x3b\xb9\x00\x10\x00\x00",
    59);

class GtkDownloadLengthTest : public GtkEngineTest {};

TEST_F(GtkDownloadLengthTest, ShortfallAgainstTheAnnouncedLengthIsAFailure) {
  struct Case {
    const char* label;
    std::vector<std::string> headers;
    std::string body;
    std::size_t missing;   // bytes announced but never sent
    bool success;
    std::string saved;     // the file's content when the download succeeds
  };
  const std::string whole = repeated("whole file ", 5000);
  const Case cases[] = {
      {"complete", {}, whole, 0, true, whole},
      {"cut short", {}, whole, 1000, false, ""},
      {"cut short, identity coding", {"Content-Encoding: identity"}, whole, 1, false, ""},
      {"compressed, complete", {"Content-Encoding: gzip"}, kGzipBody, 0, true, repeated("compressed text ", 256)},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    kv::e2e::LocalHttpServer server({{"/file", {"application/octet-stream", c.body}}});
    ASSERT_NE(server.port(), 0);
    server.set_headers("/file", c.headers);
    if (c.missing) server.set_cut_short("/file", c.missing);
    const std::string target = dir_ + "/download-" + std::to_string(++index) + ".bin";
    std::vector<DownloadEnd> ends;
    WebViewOptions options;
    options.handlers.on_download_starting = [&](const DownloadStart&) { return target; };
    options.handlers.on_download_finished = [&](const DownloadEnd& end) { ends.push_back(end); };
    WebView& view = make_view(std::move(options));
    view.navigate(server.url("/file"));
    ASSERT_TRUE(pump_until([&] { return !ends.empty(); }));
    EXPECT_EQ(ends.front().success, c.success);
    EXPECT_EQ(std::filesystem::exists(target), c.success);
    if (c.success) {
      EXPECT_TRUE(read_file(target) == c.saved) << read_file(target).size() << " bytes";
    }
    views_.clear();  // its callbacks refer to this case's locals
  }
}

}  // namespace
}  // namespace kv::platform::testing
