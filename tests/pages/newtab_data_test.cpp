// The new-tab page's data in the real engine: whatever titles the history and bookmarks hold,
// the inline data script reads back the very value the host wrote, and the page's own scripts
// after it still run.
#include <memory>
#include <string>
#include <utility>

#include "main/pages/asset_server.h"
#include "main/app/locked_text.h"
#include "page_harness.h"

namespace kv::pages_test {
namespace {

class NewTabData : public PageHarness {
 protected:
  // Loads newtab.html served with `data` as the current new-tab text; waits for its load event.
  void open_newtab(const std::string& data) {
    platform::WebViewOptions options;
    options.initial_url = "https://korvel.localhost/newtab.html";
    options.bounds = platform::Rect{0, 0, kWindowWidth, kWindowHeight};
    options.visible = true;
    options.scheme_handler = make_ui_asset_handler(std::make_shared<LockedText>(data));
    options.startup_script = std::string(kOfflineFavicons) +
                             "addEventListener('load', () => window.ipc.postMessage('loaded'));";
    options.handlers.on_message = [this](const std::string&, const std::string& body) {
      posted_.push_back(body);
    };
    view_.reset();
    posted_.clear();
    auto view = platform_->create_web_view(*window_, *context_, std::move(options));
    ASSERT_TRUE(view.ok()) << view.error();
    view_ = std::move(*view);
    ASSERT_TRUE(pump_until([&] { return !posted_.empty(); })) << "the page never loaded";
  }
};

TEST_F(NewTabData, HostileTitlesReadBackUnchanged) {
  struct Case {
    const char* why;
    const char* title;
  };
  const Case cases[] = {
      {"a closing script tag would end the inline script", "</script><b>bold</b>"},
      // Regression: with only "</" escaped, "<!--<script>" puts the HTML tokenizer into its
      // double-escaped state; the page's own "</script>" no longer ends the data script and
      // the rest of the document is swallowed, so window.NEWTAB never exists.
      {"comment opener then script tag", "<!--<script>"},
      {"script tag alone", "<script>"},
      {"less-than and slash in text", "1 </ 2"},
      {"placeholder word in a title", "__NEWTAB_DATA__"},
      {"line and paragraph separators", "a\xe2\x80\xa8" "b\xe2\x80\xa9" "c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const json data = {{"accent", "korvel"}, {"favicons", false}, {"lang", "en"}, {"theme", "dark"},
                       {"tiles", {{{"host", "a.test"}, {"title", c.title}, {"url", "https://a.test/"}}}}};
    open_newtab(data.dump());
    EXPECT_EQ(eval("window.NEWTAB === undefined ? null : JSON.stringify(window.NEWTAB)"), data.dump());
    // The scripts after the data script ran: the page's refresh entry point exists.
    EXPECT_EQ(eval("typeof window.__korvelRefresh"), "function");
  }
}

TEST_F(NewTabData, FirstLoadGetsAnEmptyObject) {
  open_newtab("{}");
  EXPECT_EQ(eval("JSON.stringify(window.NEWTAB)"), "{}");
}

}  // namespace
}  // namespace kv::pages_test
