// Every address the real backend reports carries the internal origin as callers write it,
// never the engine's private scheme; a real https address of that origin reaches the same
// internal pages.
#include "gtk_test_support.h"

namespace kv::platform::testing {
namespace {

// Loads pages from the internal origin in a real engine view and records each address that reaches
// a handler, sorted by the kind of report. The fixture's options fill the record, and their scheme
// handler serves a page that posts one message as it loads, so a load yields both a completion and
// a message. Each test waits by pumping until the record has grown to the expected size, then
// checks the addresses. Counts add up over the loads of a test, so a second load is awaited as
// size two.
struct Reported {
  std::vector<std::string> starting;
  std::vector<std::string> loading;
  std::vector<std::pair<std::string, bool>> completed;
  std::vector<std::pair<std::string, std::string>> messages;
  std::vector<std::string> served;

  // Joins the lists kind by kind, not in order of time, so the result suits checks that hold for
  // each address but not checks of sequence.
  std::vector<std::string> all() const {
    std::vector<std::string> out = starting;
    out.insert(out.end(), loading.begin(), loading.end());
    for (const auto& [url, ok] : completed) out.push_back(url);
    for (const auto& [url, body] : messages) out.push_back(url);
    out.insert(out.end(), served.begin(), served.end());
    return out;
  }
};

class GtkAddressesTest : public GtkEngineTest {
 protected:
  // The handlers keep a reference to the record, so it must stay alive for as long as they can be
  // called.
  WebViewOptions recording_options(Reported& reported) {
    WebViewOptions options;
    options.scheme_handler = [&reported](const std::string& url) {
      reported.served.push_back(url);
      return html_page("<title>t</title><script>window.ipc.postMessage('hi')</script>");
    };
    options.handlers.on_navigation_starting = [&reported](const std::string& url) {
      reported.starting.push_back(url);
      // Allows the navigation; returning false would cancel it, and the waits for a completion
      // would time out.
      return true;
    };
    options.handlers.on_content_loading = [&reported](const std::string& url) {
      reported.loading.push_back(url);
    };
    options.handlers.on_navigation_completed = [&reported](const std::string& url, bool ok) {
      reported.completed.emplace_back(url, ok);
    };
    options.handlers.on_message = [&reported](const std::string& url, const std::string& body) {
      reported.messages.emplace_back(url, body);
    };
    return options;
  }
};

TEST_F(GtkAddressesTest, InternalOriginInEveryReportedAddress) {
  Reported reported;
  WebViewOptions options = recording_options(reported);
  options.initial_url = "https://korvel.localhost/a.html";
  WebView& view = make_view(std::move(options));
  // Waits for both because the page's message and the completion are separate reports, and neither
  // is assumed to come first.
  ASSERT_TRUE(pump_until([&] { return reported.completed.size() == 1 && !reported.messages.empty(); }));
  EXPECT_EQ(view.current_url(), "https://korvel.localhost/a.html");

  // A query and a fragment together show which reports keep which part: the navigation reports and
  // current_url keep both.
  view.navigate("https://korvel.localhost/b.html?x=1#f");
  ASSERT_TRUE(pump_until([&] { return reported.completed.size() == 2 && reported.messages.size() == 2; }));

  const std::vector<std::string> loading = {"https://korvel.localhost/a.html",
                                            "https://korvel.localhost/b.html?x=1#f"};
  EXPECT_EQ(reported.loading, loading);
  // The same list serves for both comparisons: each load is announced once as starting and once as
  // loading, with the same address.
  EXPECT_EQ(reported.starting, loading);
  EXPECT_EQ(reported.completed.back(), std::make_pair(loading[1], true));
  EXPECT_EQ(reported.messages.front(), std::make_pair(loading[0], std::string("hi")));
  EXPECT_EQ(reported.messages.back(), std::make_pair(loading[1], std::string("hi")));
  // The scheme handler gets the request without the fragment, as a server would.
  EXPECT_EQ(reported.served.back(), "https://korvel.localhost/b.html?x=1");
  EXPECT_EQ(view.current_url(), "https://korvel.localhost/b.html?x=1#f");
  for (const std::string& url : reported.all()) {
    SCOPED_TRACE(url);
    // A match at position 0 means the address begins with the internal origin, so a bare or
    // foreign address fails too.
    EXPECT_EQ(url.rfind("https://korvel.localhost/", 0), 0u);
  }
}

TEST_F(GtkAddressesTest, RealHttpsAddressOfTheOriginReachesTheInternalPages) {
  // Content that links to the internal origin gets what it would where the engine serves it.
  Reported reported;
  WebViewOptions options = recording_options(reported);
  options.initial_url = "https://korvel.localhost/start.html";
  WebView& view = make_view(std::move(options));
  ASSERT_TRUE(pump_until([&] { return reported.completed.size() == 1; }));

  // The page itself starts this navigation, so the address comes from content rather than through
  // navigate, where the backend could translate it first.
  view.run_script("window.location.href = 'https://korvel.localhost/linked.html?q=1';");
  ASSERT_TRUE(pump_until([&] { return reported.completed.size() == 2; }));
  EXPECT_EQ(reported.completed.back(),
            std::make_pair(std::string("https://korvel.localhost/linked.html?q=1"), true));
  // The request reached the scheme handler with its query intact, so the page came from there and
  // not from the network.
  EXPECT_EQ(reported.served.back(), "https://korvel.localhost/linked.html?q=1");
  EXPECT_EQ(view.current_url(), "https://korvel.localhost/linked.html?q=1");
  for (const std::string& url : reported.all()) {
    SCOPED_TRACE(url);
    // Looks for the private scheme anywhere in the address, not just at its start.
    EXPECT_EQ(url.find("korvel://"), std::string::npos);
  }
}

TEST_F(GtkAddressesTest, PageScriptsSeeTheInternalOriginAsTheirOwn) {
  // fetch and links resolve against the document; the engine-side address must work there.
  Reported reported;
  WebViewOptions options = recording_options(reported);
  // Given without a path on purpose: both the handler and current_url must report it with the root
  // slash added.
  options.initial_url = "https://korvel.localhost";
  WebView& view = make_view(std::move(options));
  ASSERT_TRUE(pump_until([&] { return reported.completed.size() == 1; }));
  EXPECT_EQ(reported.served.front(), "https://korvel.localhost/");
  EXPECT_EQ(view.current_url(), "https://korvel.localhost/");

  // Two layers: the optional tells whether the callback has run, and the Result inside tells
  // whether the script succeeded.
  std::optional<Result<std::string>> secure;
  view.run_script_json("window.isSecureContext", [&](Result<std::string> r) { secure = std::move(r); });
  ASSERT_TRUE(pump_until([&] { return secure.has_value(); }));
  ASSERT_TRUE(secure->ok()) << secure->error();
  // The result is JSON text, so the boolean arrives as the string "true". It shows that the engine
  // treats the internal origin as a secure context.
  EXPECT_EQ(secure->value(), "true");
}

}  // namespace
}  // namespace kv::platform::testing
