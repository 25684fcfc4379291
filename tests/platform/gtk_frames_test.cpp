// Frames against the real engine: a frame's navigation never drives its view, and no other page
// can show the internal pages in a frame, whatever address it gives them.
#include "gtk_test_support.h"
#include "local_http_server.h"

namespace kv::platform::testing {
namespace {

class GtkFramesTest : public GtkEngineTest {};

// Regression: a frame of the internal new-tab page (even a sandboxed one) turned the whole view
// into that page, a frame of the internal search address sent the whole view to the search, and a
// frame of the private scheme was served the internal page.
TEST_F(GtkFramesTest, FramesOfInternalAddressesNeitherLoadThemNorDriveTheView) {
  LocalHttpServer server([](const HttpRequest& request) {
    if (request.path == "/framer.html") {
      return HttpReply{200, {{"Content-Type", "text/html"}},
                       "<title>framer</title>"
                       "<iframe src='https://korvel.localhost/newtab.html'></iframe>"
                       "<iframe sandbox='allow-scripts' src='https://korvel.localhost/newtab.html'></iframe>"
                       "<iframe src='https://korvel.localhost/search?q=frame'></iframe>"
                       "<iframe src='korvel://korvel.localhost/newtab.html'></iframe>"
                       "<iframe src='korvel://korvel.localhost/search?q=frame'></iframe>"};
    }
    return HttpReply{200, {{"Content-Type", "text/html"}}, "<title>after</title>"};
  });
  std::vector<std::string> served, starting, loading;
  std::vector<std::pair<std::string, bool>> completed;
  WebViewOptions options;
  options.initial_url = server.url("/framer.html");
  options.scheme_handler = [&](const std::string& url) {
    served.push_back(url);
    return html_page("<title>internal</title>");
  };
  options.handlers.on_navigation_starting = [&](const std::string& url) {
    starting.push_back(url);
    return true;
  };
  options.handlers.on_content_loading = [&](const std::string& url) { loading.push_back(url); };
  options.handlers.on_navigation_completed = [&](const std::string& url, bool ok) { completed.emplace_back(url, ok); };
  WebView& view = make_view(std::move(options));
  // The top frame finishes once its frames have, whether they loaded or failed.
  ASSERT_TRUE(pump_until([&] { return !completed.empty(); }));
  EXPECT_EQ(completed.front(), std::make_pair(server.url("/framer.html"), true));

  // A later load of the view's own shows whether anything of the frames came in between.
  view.navigate(server.url("/after.html"));
  ASSERT_TRUE(pump_until([&] { return !completed.empty() && completed.back().first == server.url("/after.html"); }))
      << ::testing::PrintToString(completed);
  EXPECT_TRUE(served.empty()) << ::testing::PrintToString(served);
  for (const std::string& url : starting) {
    SCOPED_TRACE(url);
    EXPECT_EQ(url.find("korvel"), std::string::npos) << "an internal address was offered as the view's";
  }
  EXPECT_EQ(loading, (std::vector<std::string>{server.url("/framer.html"), server.url("/after.html")}));
  EXPECT_EQ(view.current_url(), server.url("/after.html"));
}

}  // namespace
}  // namespace kv::platform::testing
