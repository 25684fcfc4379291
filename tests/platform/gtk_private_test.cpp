// Private views against the real engine: cookies set in a normal view are not sent from a
// private one, and the reverse, while normal views share theirs.
#include "gtk_test_support.h"
#include "local_http_server.h"

namespace kv::platform::testing {
namespace {

// Checks cookie separation by having the server echo the Cookie header it received as the page
// title. Each view writes its titles to its own string, and load_title turns a navigation into a
// value that can be compared: it clears the string, navigates and pumps until a title arrives. The
// string passed to it must be the one that view's title handler writes to, or the wait cannot end.
class GtkPrivateTest : public GtkEngineTest {
 protected:
  // Loads `url` in the view and waits for its title, which the server sets to the cookies.
  std::string load_title(WebView& view, std::string& title, const std::string& url) {
    // Without this the title of the previous page would satisfy the wait at once, and the old
    // cookies would be returned as the new answer.
    title.clear();
    view.navigate(url);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this method returns a
    // string. If the wait fails, the caller gets an empty title.
    EXPECT_TRUE(pump_until([&] { return !title.empty(); }));
    return title;
  }
};

TEST_F(GtkPrivateTest, PrivateViewDoesNotSeeANormalViewsCookie) {
  LocalHttpServer server([](const HttpRequest& request) {
    HttpReply reply{200, {{"Content-Type", "text/html"}}, ""};
    // A prefix test: rfind from position 0 can match only at the start. "/set?" has five
    // characters, so substr(5) turns "/set?kvnormal=1" into "kvnormal=1".
    if (request.path.rfind("/set?", 0) == 0) {
      reply.headers.emplace_back("Set-Cookie", request.path.substr(5) + "; Path=/");
    }
    // This shows the cookies sent with the request, not the one being set, which is why a separate
    // /check follows each /set. The "cookies:" prefix keeps the title non-empty when there are
    // none, as load_title needs.
    reply.body = "<title>cookies:" + request.header("Cookie") + "</title>";
    return reply;
  });
  std::string normal_title;
  std::string other_title;
  std::string private_title;
  WebViewOptions normal;
  normal.handlers.on_title_changed = [&](const std::string& t) { normal_title = t; };
  WebViewOptions other;
  other.handlers.on_title_changed = [&](const std::string& t) { other_title = t; };
  WebViewOptions secret;
  secret.private_mode = true;
  secret.handlers.on_title_changed = [&](const std::string& t) { private_title = t; };
  WebView& normal_view = make_view(std::move(normal));
  WebView& other_view = make_view(std::move(other));
  WebView& private_view = make_view(std::move(secret));

  load_title(normal_view, normal_title, server.url("/set?kvnormal=1"));
  EXPECT_EQ(load_title(normal_view, normal_title, server.url("/check")), "cookies:kvnormal=1");
  EXPECT_EQ(load_title(other_view, other_title, server.url("/check")), "cookies:kvnormal=1");
  EXPECT_EQ(load_title(private_view, private_title, server.url("/check")), "cookies:");

  // The reverse direction: the private view keeps its own cookie between loads, while the normal
  // view still sends only the first one.
  load_title(private_view, private_title, server.url("/set?kvprivate=1"));
  EXPECT_EQ(load_title(private_view, private_title, server.url("/check")), "cookies:kvprivate=1");
  EXPECT_EQ(load_title(normal_view, normal_title, server.url("/check")), "cookies:kvnormal=1");
}

TEST_F(GtkPrivateTest, PrivateViewsGetTheInternalScheme) {
  std::string title;
  WebViewOptions options;
  options.private_mode = true;
  options.initial_url = "https://korvel.localhost/newtab.html";
  options.scheme_handler = [](const std::string& url) { return html_page("<title>" + url + "</title>"); };
  options.handlers.on_title_changed = [&](const std::string& t) { title = t; };
  make_view(std::move(options));
  ASSERT_TRUE(pump_until([&] { return !title.empty(); }));
  EXPECT_EQ(title, "https://korvel.localhost/newtab.html");
}

}  // namespace
}  // namespace kv::platform::testing
