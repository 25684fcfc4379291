// A start with a local page address: the first tab really loads it under the real engine.
#include <gtest/gtest.h>

#include "browser_process.h"
#include "local_http_server.h"

namespace kv::e2e {
namespace {

// The page reports from inside the tab, once its document has loaded, what it sees of itself.
constexpr const char* kPage = R"(<!doctype html>
<html><head><meta charset="utf-8"><title>Loaded in a tab</title></head>
<body><p>e2e</p>
<script>
addEventListener('load', function () {
  fetch('/loaded?title=' + encodeURIComponent(document.title) + '&top=' + (window.top === window));
});
</script>
</body></html>)";

TEST(PageLoadE2e, StartupAddressLoadsInTheFirstTab) {
  LocalHttpServer server({{"/page.html", {"text/html; charset=utf-8", kPage}}});
  ASSERT_NE(server.port(), 0);
  TempFolder folder;
  BrowserProcess browser({"--profile", folder.path() + "/profile", server.url("/page.html")});
  ASSERT_TRUE(browser.started());
  const std::string report = server.wait_for("/loaded", std::chrono::seconds(120));
  browser.terminate();
  EXPECT_EQ(report, "/loaded?title=Loaded%20in%20a%20tab&top=true")
      << "the page's script did not report from a top-level tab; stderr:\n"
      << browser.stderr_text();
}

}  // namespace
}  // namespace kv::e2e
