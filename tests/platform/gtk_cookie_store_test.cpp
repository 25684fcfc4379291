// The normal context's cookies live in its data folder against the real engine: a lasting
// cookie set in one context is sent from a later context on the same folder, as it is after a
// restart. The store is set up when the engine first starts a process, after the context and
// its views were made.
#include <filesystem>

#include "gtk_test_support.h"
#include "local_http_server.h"

namespace kv::platform::testing {
namespace {

class GtkCookieStoreTest : public GtkEngineTest {
 protected:
  // Loads `url` in a new view of `context` and returns the title, which the server sets to the
  // cookies it was sent.
  std::string cookies_seen(WebContext& context, const std::string& url) {
    std::string title;
    WebViewOptions options;
    options.bounds = Rect{0, 0, 800, 600};
    options.handlers.on_title_changed = [&](const std::string& t) { title = t; };
    auto view = platform_->create_web_view(*window_, context, std::move(options));
    EXPECT_TRUE(view.ok());
    if (!view.ok()) return {};
    (*view)->navigate(url);
    EXPECT_TRUE(pump_until([&] { return !title.empty(); }));
    return title;
  }
};

TEST_F(GtkCookieStoreTest, ALastingCookieOutlivesItsContext) {
  LocalHttpServer server([](const HttpRequest& request) {
    HttpReply reply{200, {{"Content-Type", "text/html"}}, ""};
    if (request.path == "/set") reply.headers.emplace_back("Set-Cookie", "kvkept=1; Path=/; Max-Age=3600");
    reply.body = "<title>cookies:" + request.header("Cookie") + "</title>";
    return reply;
  });
  EXPECT_EQ(cookies_seen(*context_, server.url("/set")), "cookies:");
  EXPECT_EQ(cookies_seen(*context_, server.url("/check")), "cookies:kvkept=1");
  EXPECT_TRUE(std::filesystem::exists(dir_ + "/WebView/cookies.sqlite"));

  context_.reset();
  auto later = platform_->create_web_context({dir_ + "/WebView", "", true});
  ASSERT_TRUE(later.ok()) << later.error();
  context_ = std::move(*later);
  EXPECT_EQ(cookies_seen(*context_, server.url("/check")), "cookies:kvkept=1");
}

}  // namespace
}  // namespace kv::platform::testing
