// Navigation against the real engine: a cancelled navigation leaves the page as it was and
// ends as a failure; history after two navigations; new windows (links and window.open) are
// denied and reported.
#include <thread>

#include "gtk_test_support.h"
#include "local_http_server.h"

namespace kv::platform::testing {
namespace {

// Follows navigations by logging the handlers' calls and comparing the logs with the view's own
// address and history state. Pages come from the scheme handler, except for one address whose
// server has already been shut down and one link target that is never loaded. Each step pumps
// until its log reaches the expected length before the next step starts, so entries can be matched
// to the navigation that caused them. Where a test must show that nothing more happened, it
// compares a whole log or loads another page as an end mark.
class GtkNavigationTest : public GtkEngineTest {};

TEST_F(GtkNavigationTest, CancelledNavigationKeepsThePageAndEndsAsFailure) {
  // Three stages of a navigation are logged separately: the request reaching the scheme handler,
  // the content starting to load, and the end. A cancelled navigation may add to the last one
  // only.
  std::vector<std::string> served;
  std::vector<std::string> loading;
  std::vector<std::pair<std::string, bool>> completed;
  WebViewOptions options;
  options.initial_url = "https://korvel.localhost/one.html";
  options.scheme_handler = [&](const std::string& url) {
    served.push_back(url);
    return html_page("<title>" + url + "</title>");
  };
  // Returning false cancels. For one.html the search finds nothing, so npos compares equal and the
  // load goes on; for blocked.html it finds a position and the load stops.
  options.handlers.on_navigation_starting = [](const std::string& url) {
    return url.find("blocked") == std::string::npos;
  };
  options.handlers.on_content_loading = [&](const std::string& url) { loading.push_back(url); };
  options.handlers.on_navigation_completed = [&](const std::string& url, bool ok) {
    completed.emplace_back(url, ok);
  };
  WebView& view = make_view(std::move(options));
  ASSERT_TRUE(pump_until([&] { return completed.size() == 1; }));

  // It committed nothing, so it names no address: the view still shows the page before.
  view.navigate("https://korvel.localhost/blocked.html");
  ASSERT_TRUE(pump_until([&] { return completed.size() == 2; }));
  EXPECT_EQ(completed.back(), std::make_pair(std::string(), false));
  // Still the single first request, so the cancellation took effect before the scheme handler was
  // asked for the page.
  EXPECT_EQ(served, std::vector<std::string>{"https://korvel.localhost/one.html"});
  EXPECT_EQ(loading, std::vector<std::string>{"https://korvel.localhost/one.html"});
  EXPECT_EQ(view.current_url(), "https://korvel.localhost/one.html");
  // The cancelled attempt must not leave a history entry behind either.
  EXPECT_FALSE(view.can_go_back());

  // A page's own attempt is cancelled the same way.
  view.run_script("location.href = '/blocked.html?by=page'");
  ASSERT_TRUE(pump_until([&] { return completed.size() == 3; }));
  EXPECT_EQ(completed.back(), std::make_pair(std::string(), false));
  EXPECT_EQ(view.current_url(), "https://korvel.localhost/one.html");
}

TEST_F(GtkNavigationTest, FailedLoadEndsOnceAsFailureAtItsOwnAddress) {
  // The engine's error page must not read as a successful load of another address.
  std::string refused;
  {
    LocalHttpServer server([](const HttpRequest&) { return HttpReply{}; });
    refused = server.url("/gone");
  }  // the port is closed now: connections are refused
  // Both kinds of event share one vector, so the final comparison checks their order as well as
  // their number.
  std::vector<std::string> events;
  WebViewOptions options;
  options.handlers.on_content_loading = [&](const std::string& url) { events.push_back("loading " + url); };
  options.handlers.on_navigation_completed = [&](const std::string& url, bool ok) {
    events.push_back((ok ? "ok " : "failed ") + url);
  };
  options.initial_url = "https://korvel.localhost/before.html";
  options.scheme_handler = [](const std::string&) { return html_page("<title>before</title>"); };
  WebView& view = make_view(std::move(options));
  // Two events make up one successful load: "loading" and then "ok" for before.html. The refused
  // load adds just one, "failed", since no content of it is announced.
  ASSERT_TRUE(pump_until([&] { return events.size() == 2; }));

  view.navigate(refused);
  ASSERT_TRUE(pump_until([&] { return events.size() == 3; }));
  // A later load shows whether anything of the error page was reported in between.
  view.navigate("https://korvel.localhost/after.html");
  // Waits for a particular last event and not for a count of five. A stray event from the error
  // page would then not end the wait early, and would show up in the full comparison below.
  ASSERT_TRUE(pump_until([&] { return !events.empty() && events.back() == "ok https://korvel.localhost/after.html"; }))
      << ::testing::PrintToString(events);
  const std::vector<std::string> expected = {
      "loading https://korvel.localhost/before.html", "ok https://korvel.localhost/before.html",
      "failed " + refused, "loading https://korvel.localhost/after.html",
      "ok https://korvel.localhost/after.html"};
  EXPECT_EQ(events, expected);
}

// A load stopped after its commit keeps its document: that document loaded, no error page stands
// for it.
TEST_F(GtkNavigationTest, LoadStoppedAfterItsCommitEndsAsLoaded) {
  LocalHttpServer server([](const HttpRequest& request) {
    if (request.path == "/slow.png") std::this_thread::sleep_for(std::chrono::seconds(2));
    return HttpReply{200, {{"Content-Type", "text/html"}}, "<title>p</title><img src='/slow.png'>"};
  });
  std::vector<std::string> events;
  WebViewOptions options;
  options.handlers.on_content_loading = [&](const std::string& url) { events.push_back("loading " + url); };
  options.handlers.on_navigation_completed = [&](const std::string& url, bool ok) {
    events.push_back((ok ? "ok " : "failed ") + url);
  };
  WebView& view = make_view(std::move(options));
  const std::string page = server.url("/page.html");
  view.navigate(page);
  ASSERT_TRUE(pump_until([&] { return events.size() == 1; }));
  view.stop();
  ASSERT_TRUE(pump_until([&] { return events.size() == 2; }));
  EXPECT_EQ(events, (std::vector<std::string>{"loading " + page, "ok " + page}));
  EXPECT_EQ(view.current_url(), page);
}

TEST_F(GtkNavigationTest, BackAndForwardAfterTwoNavigations) {
  int history_changes = 0;
  std::vector<std::string> loading;
  std::vector<std::string> titles;
  WebViewOptions options;
  options.initial_url = "https://korvel.localhost/first.html";
  options.scheme_handler = [](const std::string& url) {
    // The title is the part after the last slash, so .../first.html gives "first.html" and each
    // page can be recognised by its title.
    return html_page("<title>" + url.substr(url.rfind('/') + 1) + "</title>");
  };
  options.handlers.on_content_loading = [&](const std::string& url) { loading.push_back(url); };
  options.handlers.on_history_changed = [&] { ++history_changes; };
  options.handlers.on_title_changed = [&](const std::string& title) { titles.push_back(title); };
  WebView& view = make_view(std::move(options));
  // The title is part of the condition because it is reported separately from the start of
  // loading.
  ASSERT_TRUE(pump_until([&] { return loading.size() == 1 && !titles.empty(); }));
  EXPECT_FALSE(view.can_go_back());

  view.navigate("https://korvel.localhost/second.html");
  ASSERT_TRUE(pump_until([&] { return loading.size() == 2 && view.can_go_back(); }));
  EXPECT_FALSE(view.can_go_forward());
  // A lower bound, one change for each navigation so far; further reports for the same navigation
  // are accepted.
  EXPECT_GE(history_changes, 2);

  view.go_back();
  // Going back also announces content, so the log grows to three entries although only two
  // different pages exist.
  ASSERT_TRUE(pump_until([&] { return loading.size() == 3; }));
  EXPECT_EQ(loading.back(), "https://korvel.localhost/first.html");
  EXPECT_EQ(view.current_url(), "https://korvel.localhost/first.html");
  EXPECT_TRUE(view.can_go_forward());
  // The view is at its first entry again: the second page is now ahead of it and nothing is
  // behind.
  EXPECT_FALSE(view.can_go_back());

  view.go_forward();
  ASSERT_TRUE(pump_until([&] { return loading.size() == 4; }));
  EXPECT_EQ(view.current_url(), "https://korvel.localhost/second.html");
  // Only the last title counts, since "second.html" is already in the list from the first visit.
  ASSERT_TRUE(pump_until([&] { return !titles.empty() && titles.back() == "second.html"; }));
}

// Regression: window.open from a click asked the engine's "create" and nothing was reported, so
// no tab opened; only a link's request was. Both are denied and reported; a script's own
// window.open without a click is still refused by the engine.
TEST_F(GtkNavigationTest, NewWindowIsDeniedAndReported) {
  std::vector<std::string> requested;
  bool loaded = false;
  WebViewOptions options;
  options.initial_url = "https://korvel.localhost/opener.html";
  options.scheme_handler = [](const std::string&) {
    return html_page("<a id='l' target='_blank' href='https://example.invalid/x'>x</a>"
                     "<script>window.early = window.open('/early.html');</script>");
  };
  options.handlers.on_navigation_completed = [&](const std::string&, bool) { loaded = true; };
  options.handlers.on_new_window = [&](const std::string& url) { requested.push_back(url); };
  WebView& view = make_view(std::move(options));
  ASSERT_TRUE(pump_until([&] { return loaded; }));
  // A script run by the browser counts as the user's gesture, as a click does.
  view.run_script("document.getElementById('l').click()");
  ASSERT_TRUE(pump_until([&] { return requested.size() == 1; }));
  EXPECT_EQ(requested.back(), "https://example.invalid/x");

  std::optional<Result<std::string>> opened;
  view.run_script_json("String(window.open('/b.html')) + ' ' + String(window.early)",
                       [&](Result<std::string> r) { opened = std::move(r); });
  ASSERT_TRUE(pump_until([&] { return opened.has_value() && requested.size() == 2; }));
  EXPECT_EQ(requested.back(), "https://korvel.localhost/b.html");
  ASSERT_TRUE(opened->ok()) << opened->error();
  EXPECT_EQ(opened->value(), "\"null null\"") << "no window is given to the page";

  view.run_script_json("window.open('https://example.invalid/y', 'name', 'noopener'), 1",
                       [&](Result<std::string> r) { opened = std::move(r); });
  ASSERT_TRUE(pump_until([&] { return requested.size() == 3; }));
  EXPECT_EQ(requested.back(), "https://example.invalid/y");
  EXPECT_EQ(view.current_url(), "https://korvel.localhost/opener.html");
  EXPECT_FALSE(testing::pump_until(*platform_, [&] { return requested.size() > 3; }, std::chrono::seconds(1)));
}

}  // namespace
}  // namespace kv::platform::testing
