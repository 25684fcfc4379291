// The internal scheme against the real engine: the handler's status, headers and body reach
// the page, an unknown name gives the handler's 404, and the handler sees internal addresses.
#include <nlohmann/json.hpp>

#include "gtk_test_support.h"

namespace kv::platform::testing {
namespace {

// Serves pages from scheme handlers and checks what arrives from inside the page. The first test
// loads a page, runs a script there that fetches two more addresses, and gets everything the
// script saw back as one JSON message. The second puts two views on the same address to show which
// handler answers.
class GtkSchemeTest : public GtkEngineTest {};

TEST_F(GtkSchemeTest, ResponseStatusHeadersAndBodyReachThePage) {
  std::vector<std::string> requested;
  std::vector<std::string> messages;
  bool loaded = false;
  WebViewOptions options;
  options.initial_url = "https://korvel.localhost/page.html";
  options.scheme_handler = [&](const std::string& url) -> SchemeResponse {
    requested.push_back(url);
    if (url == "https://korvel.localhost/page.html") return html_page("<title>page</title>");
    if (url == "https://korvel.localhost/data.txt?v=2") {
      // 202 and not the common 200, so a status filled in by default would be noticed. The body
      // needs its explicit length: built from the literal alone, the string would end at the NUL
      // after "hello", while 5 + 1 + 4 = 10 keeps all of it.
      return SchemeResponse{202,
                            {{"content-type", "text/plain"}, {"x-kv-test", "yes"},
                             {"cache-control", "no-store"}},
                            std::string("hello\0body", 10)};
    }
    return not_found();
  };
  // Takes the result itself, so a failed load does not end the wait below.
  options.handlers.on_navigation_completed = [&](const std::string&, bool ok) { loaded = ok; };
  options.handlers.on_message = [&](const std::string&, const std::string& body) {
    messages.push_back(body);
  };
  WebView& view = make_view(std::move(options));
  ASSERT_TRUE(pump_until([&] { return loaded; }));

  // The script posts a single message in either case, the JSON summary or text starting with
  // "error", so a failed fetch ends the wait too and its reason can be printed. The bytes are sent
  // as an array of numbers, which keeps the NUL visible.
  view.run_script(R"JS((async () => {
    const found = await fetch('/data.txt?v=2');
    const foundBody = new Uint8Array(await found.arrayBuffer());
    const missing = await fetch('/nothing.js');
    window.ipc.postMessage(JSON.stringify({
      status: found.status, header: found.headers.get('x-kv-test'),
      type: found.headers.get('content-type'), cache: found.headers.get('cache-control'),
      body: Array.from(foundBody), missingStatus: missing.status,
      missingType: missing.headers.get('content-type'), missingBody: await missing.text()
    }));
  })().catch(e => window.ipc.postMessage('error ' + e));)JS");
  ASSERT_TRUE(pump_until([&] { return !messages.empty(); }));

  // With exceptions turned off, text that is not JSON gives a discarded value. The next line then
  // fails and prints the message.
  const auto answer = nlohmann::json::parse(messages.front(), nullptr, false);
  ASSERT_TRUE(answer.is_object()) << messages.front();
  EXPECT_EQ(answer["status"], 202);
  EXPECT_EQ(answer["header"], "yes");
  EXPECT_EQ(answer["type"], "text/plain");
  EXPECT_EQ(answer["cache"], "no-store");
  // The body arrives byte for byte, an embedded NUL included.
  EXPECT_EQ(answer["body"], nlohmann::json::array({104, 101, 108, 108, 111, 0, 98, 111, 100, 121}));
  EXPECT_EQ(answer["missingStatus"], 404);
  EXPECT_EQ(answer["missingType"], "text/plain");
  EXPECT_EQ(answer["missingBody"], "Not found");

  // The order is fixed because the script awaits the first fetch before it starts the second.
  const std::vector<std::string> expected = {"https://korvel.localhost/page.html",
                                             "https://korvel.localhost/data.txt?v=2",
                                             "https://korvel.localhost/nothing.js"};
  EXPECT_EQ(requested, expected);
}

TEST_F(GtkSchemeTest, EachViewIsServedByItsOwnHandler) {
  // Views share one engine context; a request must reach the handler of the view that made it.
  std::vector<std::string> titles(2);
  // Sized in advance because the handlers write by index. They capture i by value, as each needs
  // its own number after the loop has moved on.
  std::vector<int> served(2, 0);
  for (int i = 0; i < 2; ++i) {
    WebViewOptions options;
    // Both views ask for the same address, so the address cannot decide which handler is called.
    options.initial_url = "https://korvel.localhost/";
    options.scheme_handler = [&, i](const std::string&) {
      ++served[i];
      return html_page("<title>view " + std::to_string(i) + "</title>");
    };
    options.handlers.on_title_changed = [&, i](const std::string& title) { titles[i] = title; };
    make_view(std::move(options));
  }
  ASSERT_TRUE(pump_until([&] { return !titles[0].empty() && !titles[1].empty(); }));
  EXPECT_EQ(titles[0], "view 0");
  EXPECT_EQ(titles[1], "view 1");
  // One call each: the right titles alone would not show that a handler had also been asked on
  // behalf of the other view.
  EXPECT_EQ(served[0], 1);
  EXPECT_EQ(served[1], 1);
}

}  // namespace
}  // namespace kv::platform::testing
