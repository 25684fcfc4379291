// Titles against the real engine: every title report belongs to the document whose load was
// reported last. The engine clears the title as the next document commits, before it reports
// that commit; reported then, the empty title would read as the old page's.
#include "gtk_test_support.h"

namespace kv::platform::testing {
namespace {

class GtkTitleOrderTest : public GtkEngineTest {};

TEST_F(GtkTitleOrderTest, TitlesFollowTheLoadOfTheirOwnDocument) {
  struct Case {
    const char* label;
    const char* next_page;  // what the second document holds
    const char* next_title;  // the title reported last
  };
  const Case cases[] = {
      {"next page with a title", "<title>Second</title>", "Second"},
      {"next page without a title", "<p>untitled</p>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Titles attributed to the address whose content loading was reported before them.
    std::vector<std::pair<std::string, std::string>> titles;
    std::string loading;
    int completed = 0;
    WebViewOptions options;
    options.initial_url = "https://korvel.localhost/first.html";
    options.scheme_handler = [&](const std::string& url) {
      if (url.find("first") != std::string::npos) {
        return html_page("<title>First</title><script>document.title = 'First renamed';</script>");
      }
      return html_page(c.next_page);
    };
    options.handlers.on_content_loading = [&](const std::string& url) { loading = url; };
    options.handlers.on_title_changed = [&](const std::string& title) { titles.emplace_back(loading, title); };
    options.handlers.on_navigation_completed = [&](const std::string&, bool) { ++completed; };
    WebView& view = make_view(std::move(options));
    ASSERT_TRUE(pump_until([&] { return completed == 1; }));
    ASSERT_TRUE(pump_until([&] {
      return !titles.empty() && titles.back().second == "First renamed";
    }));
    view.navigate("https://korvel.localhost/second.html");
    const auto of_second = [](const std::pair<std::string, std::string>& t) {
      return t.first == "https://korvel.localhost/second.html";
    };
    EXPECT_TRUE(pump_until([&] {
      return completed == 2 && !titles.empty() && of_second(titles.back()) && titles.back().second == c.next_title;
    }));
    for (const auto& [url, title] : titles) {
      SCOPED_TRACE(url);
      if (url == "https://korvel.localhost/first.html") {
        EXPECT_NE(title, "");
      }
    }
    views_.clear();  // its callbacks refer to this case's locals
  }
}

}  // namespace
}  // namespace kv::platform::testing
