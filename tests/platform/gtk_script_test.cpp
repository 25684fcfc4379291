// Scripts and snapshots against the real engine: results come back as JSON text, failures as
// errors, and a snapshot is a JPEG picture.
#include <nlohmann/json.hpp>

#include "gtk_test_support.h"

namespace kv::platform::testing {
namespace {

// Runs scripts and takes a snapshot in a page that has finished loading. The two helpers hide the
// waiting: loaded_view builds a view on the given markup and pumps until its navigation ends, and
// run turns the callback of run_script_json into a return value. A test calls loaded_view first
// and can then run several scripts in turn against the same document.
class GtkScriptTest : public GtkEngineTest {
 protected:
  WebView& loaded_view(std::string page) {
    bool loaded = false;
    WebViewOptions options;
    options.initial_url = "https://korvel.localhost/page.html";
    // The markup is captured by value, because the handler is kept in the view's options and must
    // not refer to a parameter that ends with this call.
    options.scheme_handler = [page](const std::string&) { return html_page(page); };
    options.handlers.on_navigation_completed = [&loaded](const std::string&, bool) { loaded = true; };
    WebView& view = make_view(std::move(options));
    EXPECT_TRUE(pump_until([&] { return loaded; }));
    return view;
  }

  Result<std::string> run(WebView& view, const std::string& script) {
    std::optional<Result<std::string>> result;
    view.run_script_json(script, [&](Result<std::string> r) { result = std::move(r); });
    EXPECT_TRUE(pump_until([&] { return result.has_value(); }));
    // If no answer came, the caller gets an error result and not an empty optional, so its own
    // ok() check fails in the usual way.
    return result ? std::move(*result) : Result<std::string>(make_error("no result"));
  }
};

TEST_F(GtkScriptTest, ResultsComeBackAsJson) {
  WebView& view = loaded_view("<title>doc</title><script>var counter = 41;</script>");
  struct Case {
    const char* script;
    const char* json;
  };
  // The cases share one page and run in this order, so state carries over: counter starts at 41 in
  // the page and ++counter gives 42 only because it runs once.
  const Case cases[] = {
      {"1 + 1", "2"},
      {"++counter", "42"},  // runs in the page's own world
      {"document.title", "\"doc\""},
      {"({a: [1, 'x', true], b: null})", R"({"a":[1,"x",true],"b":null})"},
      {"'quote \" and \\\\ back'", R"("quote \" and \\ back")"},
      {"undefined", "null"},  // no JSON form: read as null
      {"(function () {})", "null"},
      {"null", "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    Result<std::string> result = run(view, c.script);
    ASSERT_TRUE(result.ok()) << result.error();
    // Compared as JSON values: the engine does not keep the order of object members.
    EXPECT_EQ(nlohmann::json::parse(result.value(), nullptr, false), nlohmann::json::parse(c.json))
        << result.value();
  }
}

TEST_F(GtkScriptTest, AThrownErrorIsAnError) {
  WebView& view = loaded_view("<p>x</p>");
  Result<std::string> result = run(view, "throw new Error('boom')");
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().find("boom"), std::string::npos) << result.error();
  // Text that does not parse never starts to run, yet it must come back through the same error
  // result as a thrown exception.
  Result<std::string> syntax = run(view, "this is not script");
  EXPECT_FALSE(syntax.ok());
}

TEST_F(GtkScriptTest, SnapshotIsJpeg) {
  WebView& view = loaded_view("<body style='margin:0;background:#1060c0'><h1>picture</h1></body>");
  std::optional<Result<std::vector<uint8_t>>> snapshot;
  view.snapshot_jpeg([&](Result<std::vector<uint8_t>> r) { snapshot = std::move(r); });
  ASSERT_TRUE(pump_until([&] { return snapshot.has_value(); }));
  ASSERT_TRUE(snapshot->ok()) << snapshot->error();
  const std::vector<uint8_t>& bytes = snapshot->value();
  // Guards the indexing below: with fewer than two bytes, size() - 2 would wrap around to a huge
  // index.
  ASSERT_GT(bytes.size(), 4u);
  // A JPEG stream starts with the marker FF D8 and ends with FF D9. Checking both ends also shows
  // that the picture was not cut short.
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xD8);
  EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
  EXPECT_EQ(bytes[bytes.size() - 1], 0xD9);
}

}  // namespace
}  // namespace kv::platform::testing
