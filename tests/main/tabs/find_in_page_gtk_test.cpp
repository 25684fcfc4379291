// Find in page and the tab snapshot against the real engine: the find script counts and
// selects matches in a real page and moves on when repeated, and a real tab's capture arrives
// as one SnapshotCaptured carrying a JPEG picture.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "../../platform/gtk_test_support.h"
#include "main/tabs/find_and_snapshot.h"

namespace kv::platform::testing {
namespace {

constexpr const char* kPage = R"HTML(<!doctype html><title>find</title>
<body><p id="p">a A b a</p><p id="q">tell "hi" \ there</p><div id="many"></div></body>)HTML";

class FindInPageEngine : public GtkEngineTest {
 protected:
  void SetUp() override {
    GtkEngineTest::SetUp();
    bool loaded = false;
    WebViewOptions options;
    options.initial_url = "https://korvel.localhost/find.html";
    options.scheme_handler = [](const std::string&) { return html_page(kPage); };
    options.handlers.on_navigation_completed = [&loaded](const std::string&, bool) { loaded = true; };
    view_ = &make_view(std::move(options));
    ASSERT_TRUE(pump_until([&] { return loaded; }));
  }

  Result<std::string> run(const std::string& script) {
    std::optional<Result<std::string>> result;
    view_->run_script_json(script, [&](Result<std::string> r) { result = std::move(r); });
    if (!pump_until([&] { return result.has_value(); })) return make_error("no result");
    return std::move(*result);
  }
  FindResult find(const std::string& query, bool backwards = false) {
    Result<std::string> result = run(find_in_page_script(query, backwards));
    EXPECT_TRUE(result.ok()) << result.error();
    return result.ok() ? find_result_from_text(*result) : FindResult{};
  }
  // Where the selection is: "<element id>:<offset>:<selected text>", or "none".
  std::string selection() {
    Result<std::string> result = run(
        "(function () { var s = getSelection(); if (!s || s.rangeCount === 0 || s.isCollapsed) return 'none';"
        " var r = s.getRangeAt(0); return r.startContainer.parentNode.id + ':' + r.startOffset + ':' +"
        " s.toString(); })()");
    if (!result.ok()) return "<error>";
    const nlohmann::json value = nlohmann::json::parse(*result, nullptr, false);
    return value.is_string() ? value.get<std::string>() : *result;
  }

  WebView* view_ = nullptr;
};

TEST_F(FindInPageEngine, CountsAndSelectsMatchesMovingOnWhenRepeated) {
  struct Step {
    const char* query;
    bool backwards;
    bool found;
    uint32_t count;
    const char* selection;
  };
  // "a" occurs at offsets 0, 2 and 6 of the first paragraph and nowhere else.
  const Step steps[] = {
      {"a", false, true, 3, "p:0:a"},
      {"a", false, true, 3, "p:2:A"},  // not case-sensitive
      {"a", false, true, 3, "p:6:a"},
      {"a", false, true, 3, "p:0:a"},  // wraps around
      {"a", true, true, 3, "p:6:a"},   // backwards, wrapping too
      {"a", true, true, 3, "p:2:A"},
      {"\"hi\" \\", false, true, 1, "q:5:\"hi\" \\"},  // quote and backslash arrive intact
      {"zzz", false, false, 0, ""},
      {"", false, false, 0, ""},  // the empty query clears the selection (below)
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.query) + (step.backwards ? " backwards" : ""));
    const FindResult result = find(step.query, step.backwards);
    EXPECT_EQ(result.found, step.found);
    EXPECT_EQ(result.count, step.count);
    if (step.found) {
      EXPECT_EQ(selection(), step.selection);
    }
  }
  // After a successful find, the empty query takes the selection away.
  ASSERT_TRUE(find("b").found);
  EXPECT_NE(selection(), "none");
  find("");
  EXPECT_EQ(selection(), "none");
}

TEST_F(FindInPageEngine, CountStopsAtTheCap) {
  ASSERT_TRUE(run("document.getElementById('many').textContent = 'xy '.repeat(20000), true").ok());
  const FindResult result = find("XY");
  EXPECT_TRUE(result.found);
  EXPECT_EQ(result.count, kMaxFindMatches);
  // Matches do not overlap: "xyxyxyx" holds "xyx" twice, not three times.
  ASSERT_TRUE(run("document.getElementById('many').textContent = 'xyxyxyx', true").ok());
  EXPECT_EQ(find("xyx").count, 2u);
}

TEST_F(FindInPageEngine, SnapshotOfARealTabIsAJpeg) {
  auto queue = std::make_shared<kv::EventQueue>(nullptr);
  const kv::EventProxy proxy(queue);
  Tab tab;
  tab.view = std::move(views_.back());
  tab_capture_snapshot(tab, proxy, 41);
  std::optional<UserEvent> event;
  ASSERT_TRUE(pump_until([&] {
    if (!event) event = queue->pop();
    return event.has_value();
  }));
  ASSERT_TRUE(std::holds_alternative<SnapshotCaptured>(*event));
  const SnapshotCaptured& captured = std::get<SnapshotCaptured>(*event);
  EXPECT_EQ(captured.seq, 41u);
  ASSERT_TRUE(captured.jpeg.has_value());
  ASSERT_GT(captured.jpeg->size(), 2u);
  EXPECT_EQ((*captured.jpeg)[0], 0xFF);
  EXPECT_EQ((*captured.jpeg)[1], 0xD8);
  EXPECT_EQ(snapshot_data_url(*captured.jpeg).rfind("data:image/jpeg;base64,/9j/", 0), 0u);
  EXPECT_FALSE(queue->pop().has_value()) << "one event per request";
}

}  // namespace
}  // namespace kv::platform::testing
