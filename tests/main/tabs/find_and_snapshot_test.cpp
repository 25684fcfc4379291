// The tab snapshot and find in page over the in-memory platform: from the page's command to
// the reply it receives, with the engine's completions pumped as the loop would.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "../fake_browser.h"
#include "main/tabs/find_and_snapshot.h"
#include "main/ui/ui_commands.h"
#include "main/loop/user_event_handler.h"

namespace kv::testing {
namespace {

using nlohmann::json;
using platform::fake::FakeWebView;

// Scripts for the page have the form prefix, JSON text, closing parenthesis. received_texts()
// relies on exactly that shape when it cuts the JSON out, and OrderProbeView uses the same prefix
// to tell messages from other scripts.
constexpr std::string_view kRecvPrefix = "window.kv&&kv.recv(";

// A started browser with two tabs (the first active) whose page said "ready".
class Harness {
 public:
  // The session has to be written before started() runs, because the tabs are restored from it;
  // the 0 makes the first address the active tab. state_ points to state reached through browser_,
  // so it is valid only as long as the harness lives.
  explicit Harness(std::vector<std::string> urls = {"https://a.test/", "https://b.test/"}) {
    browser_.write_session(std::move(urls), 0);
    state_ = &browser_.started();
    browser_.make_ui_ready();
  }
  AppState& state() { return *state_; }
  FakeBrowser& browser() { return browser_; }
  FakeWebView& tab_view(std::size_t index) { return browser_.view(index); }
  void send(const std::string& text) { handle_ui_message(*state_, text); }
  // The engine's completions and the posted events, handled as the running loop would.
  void run_posted() { browser_.loop->run(*state_); }

  // The message texts the page received since the last call, as written.
  std::vector<std::string> received_texts() {
    // seen_ is a cursor into the full script log. It also moves past scripts that are not
    // messages, so each message is returned once and a second call yields only what arrived in
    // between. Calling this or received() therefore consumes the messages for both.
    std::vector<std::string> texts;
    const auto& scripts = browser_.ui_view().scripts();
    for (; seen_ < scripts.size(); ++seen_) {
      std::string_view script = scripts[seen_];
      if (script.substr(0, kRecvPrefix.size()) != kRecvPrefix) continue;
      script.remove_prefix(kRecvPrefix.size());
      // Drops the closing parenthesis of the recv call, leaving only the JSON argument.
      script.remove_suffix(1);
      texts.emplace_back(script);
    }
    return texts;
  }
  std::vector<json> received() {
    std::vector<json> messages;
    for (const std::string& text : received_texts()) messages.push_back(json::parse(text));
    return messages;
  }
  // Counts captures requested from the view, whether or not their completion has been handled yet.
  int snapshot_calls(std::size_t index) {
    int count = 0;
    for (const std::string& call : tab_view(index).calls()) count += call == "snapshot_jpeg";
    return count;
  }

 private:
  FakeBrowser browser_;
  AppState* state_ = nullptr;
  std::size_t seen_ = 0;
};

// Compared as json values, where key order does not matter and 1280 equals 1280.0. A test that
// cares how the number is written has to compare received_texts() instead.
json snapshot_reply(const std::string& src, double width) {
  return {{"src", src}, {"t", "snapshot"}, {"width", width}};
}

// Twelve bytes, a multiple of three, so the Base64 form below ends without padding; the padded
// forms have their own case in PictureBytesBecomeTheDataUrl.
const std::vector<uint8_t> kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0xFF, 0xD9};
// The standard padded Base64 of kJpeg.
constexpr const char* kJpegUrl = "data:image/jpeg;base64,/9j/4AAQSkZJRv/Z";

// The request runs in two phases. The command only starts the capture, and the tab stays visible
// with no reply sent; when the loop handles the completion, the page gets the picture, the overlay
// becomes Full and the tab is hidden. Hiding earlier would leave a gap with neither page nor
// picture on screen.
TEST(FindAndSnapshot, FloatShowsThePictureThenHidesTheTab) {
  Harness h;
  AppState& state = h.state();
  h.tab_view(0).set_snapshot_result(kJpeg);
  h.send(R"({"t":"overlay","mode":"float"})");
  EXPECT_EQ(h.snapshot_calls(0), 1);
  EXPECT_TRUE(h.received().empty()) << "nothing before the picture arrives";
  EXPECT_TRUE(h.tab_view(0).visible());

  h.run_posted();
  EXPECT_EQ(h.received(), std::vector<json>{snapshot_reply(kJpegUrl, 1280.0)});
  EXPECT_EQ(state.overlay, OverlayMode::Full);
  EXPECT_FALSE(state.pending_snapshot.has_value());
  EXPECT_FALSE(h.tab_view(0).visible());
  EXPECT_TRUE(h.browser().ui_view().visible());
  EXPECT_EQ(h.browser().ui_view().bounds().height, 820) << "the UI web view covers the window";
}

// Each row sends its commands back to back, so no completion is handled before the last one. Two
// "float" requests start two captures, yet one reply is expected, because the first completion no
// longer carries the awaited number. A switch to "none" or "drawer" withdraws the request, and the
// late picture must not force the overlay to Full.
TEST(FindAndSnapshot, OnlyTheLatestRequestIsAnswered) {
  struct Case {
    const char* name;
    std::vector<const char*> messages;  // sent before the pictures arrive
    std::vector<json> expect_replies;
    OverlayMode expect_overlay;
  };
  const Case cases[] = {
      {"two requests: the first picture is dropped",
       {R"({"t":"overlay","mode":"float"})", R"({"t":"overlay","mode":"float"})"},
       {snapshot_reply(kJpegUrl, 1280.0)},
       OverlayMode::Full},
      {"another mode before the picture: dropped, the overlay stays",
       {R"({"t":"overlay","mode":"float"})", R"({"t":"overlay","mode":"none"})"},
       {},
       OverlayMode::None},
      {"a drawer before the picture: dropped",
       {R"({"t":"overlay","mode":"float"})", R"({"t":"overlay","mode":"drawer"})"},
       {},
       OverlayMode::Drawer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    AppState& state = h.state();
    h.tab_view(0).set_snapshot_result(kJpeg);
    for (const char* message : c.messages) h.send(message);
    h.run_posted();
    EXPECT_EQ(h.received(), c.expect_replies);
    EXPECT_EQ(state.overlay, c.expect_overlay);
    EXPECT_FALSE(state.pending_snapshot.has_value());
  }
}

// Feeds SnapshotCaptured straight to the handler to pin the matching rule: with 7 awaited, an
// older number (6), a newer one (8) and 0 are all ignored, and the wait for 7 goes on. A dropped
// event must not clear pending_snapshot, or the real answer would be lost too.
TEST(FindAndSnapshot, EventsForOtherNumbersAreDropped) {
  Harness h;
  AppState& state = h.state();
  state.snapshot_seq = 7;
  state.pending_snapshot = 7;
  for (uint64_t seq : {uint64_t{6}, uint64_t{8}, uint64_t{0}}) {
    SCOPED_TRACE(seq);
    handle_user_event(state, SnapshotCaptured{kJpeg, seq});
    EXPECT_TRUE(h.received().empty());
    EXPECT_EQ(state.pending_snapshot, 7u);
    EXPECT_EQ(state.overlay, OverlayMode::None);
  }
  // Nothing awaited: even the latest number is stale.
  state.pending_snapshot.reset();
  // Shows that comparing with snapshot_seq alone is not enough: it is still 7 here, but with
  // pending_snapshot empty the event is ignored.
  handle_user_event(state, SnapshotCaptured{kJpeg, 7});
  EXPECT_TRUE(h.received().empty());
  EXPECT_EQ(state.overlay, OverlayMode::None);
}

// With no view to capture, the request still takes a number and waits for the loop, as the pending
// value right after the command shows. The page then gets a reply with an empty src, so it is not
// left waiting, and the overlay still becomes Full.
TEST(FindAndSnapshot, WithoutATabTheReplyHasNoPicture) {
  Harness h;
  AppState& state = h.state();
  state.tabs.clear();
  h.send(R"({"t":"overlay","mode":"float"})");
  EXPECT_EQ(state.pending_snapshot, state.snapshot_seq);
  h.run_posted();
  EXPECT_EQ(h.received(), std::vector<json>{snapshot_reply("", 1280.0)});
  EXPECT_EQ(state.overlay, OverlayMode::Full);
}

TEST(FindAndSnapshot, PictureBytesBecomeTheDataUrl) {
  struct Case {
    const char* name;
    Result<std::vector<uint8_t>> capture;
    std::string expect_src;
  };
  // For the single byte 0xFF, the first six bits give "/", the remaining two bits padded with
  // zeros give 48, which is "w", and two "=" fill the group. A failed and an empty capture both
  // have to reach the page as an empty src.
  const Case cases[] = {
      {"a picture", kJpeg, kJpegUrl},
      {"one byte needs two padding characters", std::vector<uint8_t>{0xFF}, "data:image/jpeg;base64,/w=="},
      {"a failed capture", make_error("no snapshot"), ""},
      {"an empty capture", std::vector<uint8_t>{}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    AppState& state = h.state();
    h.tab_view(0).set_snapshot_result(c.capture);
    h.send(R"({"t":"overlay","mode":"float"})");
    h.run_posted();
    EXPECT_EQ(h.received(), std::vector<json>{snapshot_reply(c.expect_src, 1280.0)});
    EXPECT_EQ(state.overlay, OverlayMode::Full) << "the tab is hidden also without a picture";
  }
  // The encoder itself returns the bare prefix for no bytes. The empty src expected above is
  // therefore decided by its caller, not here.
  EXPECT_EQ(snapshot_data_url({}), "data:image/jpeg;base64,");
}

// The width is the client width divided by the scale, less 400 logical pixels under a drawer, and
// never below zero. For example 1920 / 1.5 = 1280, minus 400 gives 880, while 300 - 400 is held at
// 0. The subtraction comes after the scaling; the other order would give about 1013 for that
// drawer row.
TEST(FindAndSnapshot, WidthIsLogicalAndNarrowerUnderADrawer) {
  struct Case {
    const char* name;
    platform::PixelSize client;
    double scale;
    OverlayMode overlay;
    const char* expect_width;  // as written in the reply
  };
  const Case cases[] = {
      {"plain window", {1280, 800}, 1, OverlayMode::None, "1280.0"},
      {"scale 1.5", {1920, 1080}, 1.5, OverlayMode::None, "1280.0"},
      {"drawer takes 400 pixels", {1000, 700}, 1, OverlayMode::Drawer, "600.0"},
      {"drawer at scale 1.5", {1920, 1080}, 1.5, OverlayMode::Drawer, "880.0"},
      {"drawer wider than the window", {300, 700}, 1, OverlayMode::Drawer, "0.0"},
      {"fractional width", {1001, 700}, 2, OverlayMode::None, "500.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h;
    AppState& state = h.state();
    h.browser().platform.window()->set_client_size(c.client);
    h.browser().platform.window()->set_scale(c.scale);
    // Set directly on the state, so no overlay command runs before the one under test. The
    // expected width is that of the tab beside the drawer, although the overlay is Full once the
    // reply has been handled.
    state.overlay = c.overlay;
    h.send(R"({"t":"overlay","mode":"float"})");
    h.run_posted();
    const std::vector<std::string> texts = h.received_texts();
    ASSERT_EQ(texts.size(), 1u);
    // Compares the raw text because the width must be written as a decimal, "1280.0" and not
    // "1280". The picture is the one the fake view delivers when a test sets none.
    EXPECT_EQ(texts[0], std::string(R"({"src":"data:image/jpeg;base64,/9j/2Q==","t":"snapshot","width":)") +
                            c.expect_width + "}");
  }
}

// Stands in for the UI web view and notes, for each message the page receives, whether the
// active tab was still shown at that moment.
class OrderProbeView : public platform::WebView {
 public:
  // Keeps a reference, so the tab's view must outlive the probe.
  explicit OrderProbeView(const FakeWebView& tab) : tab_(tab) {}
  void run_script(const std::string& script) override {
    if (script.rfind(kRecvPrefix, 0) == 0) tab_visible_at_message.push_back(tab_.visible());
  }
  std::vector<bool> tab_visible_at_message;

  // The remaining overrides do nothing. snapshot_jpeg() never calls its completion, which is
  // harmless here because the capture is taken from the tab's view, not from this one.
  void set_bounds(const platform::Rect&) override {}
  void set_visible(bool) override {}
  void set_zoom(double) override {}
  void focus() override {}
  void set_background(platform::Rgba) override {}
  void set_tooltips(bool) override {}
  void open_devtools() override {}
  void navigate(const std::string&) override {}
  void reload() override {}
  void go_back() override {}
  void go_forward() override {}
  void stop() override {}
  void run_script_json(const std::string&, std::function<void(Result<std::string>)>) override {}
  std::optional<std::string> current_url() const override { return std::nullopt; }
  bool secure_connection() const override { return false; }
  bool can_go_back() const override { return false; }
  bool can_go_forward() const override { return false; }
  void snapshot_jpeg(std::function<void(Result<std::vector<uint8_t>>)>) override {}

 private:
  const FakeWebView& tab_;
};

TEST(FindAndSnapshot, TheReplyIsSentBeforeTheTabIsHidden) {
  Harness h;
  AppState& state = h.state();
  auto probe = std::make_unique<OrderProbeView>(h.tab_view(0));
  // Taken before the probe is moved into the state, which owns it from then on. The pointer
  // dangles once the original view is put back at the end, so the checks through it have to come
  // first.
  OrderProbeView* seen = probe.get();
  std::unique_ptr<platform::WebView> ui_view = std::exchange(state.ui_view, std::move(probe));
  h.send(R"({"t":"overlay","mode":"float"})");
  h.run_posted();
  // One element proves that exactly one message was sent, and its value that the tab was still
  // visible at that moment.
  EXPECT_EQ(seen->tab_visible_at_message, std::vector<bool>{true});
  EXPECT_FALSE(h.tab_view(0).visible());
  state.ui_view = std::move(ui_view);
}

TEST(FindResultText, OnlyABooleanAndANonNegativeIntegerCount) {
  struct Case {
    std::string text;
    bool found;
    uint32_t count;
  };
  // A malformed text gives not found with count 0, whereas a well-formed "[false,12]" keeps its
  // count. 4294967296 is one more than uint32_t holds, so it is rejected and not capped like
  // 20000. The last row passes its length of 10 explicitly: without it the string would end at the
  // NUL and become the valid "[true,3]".
  const Case cases[] = {
      {"[true,3]", true, 3},
      {"[false,0]", false, 0},
      {"[false,12]", false, 12},
      {" \n\t[true, 2]\r\n ", true, 2},  // whitespace around and inside
      {"[true,9999]", true, 9999},
      {"[true,20000]", true, 9999},       // more than the script counts: the cap holds
      {"[true,4294967296]", false, 0},    // beyond any count
      {"[true,-1]", false, 0},
      {"[true,3.0]", false, 0},
      {"[true,1e2]", false, 0},
      {"[1,3]", false, 0},
      {"[\"true\",3]", false, 0},
      {"[true,\"3\"]", false, 0},
      {"[true,null]", false, 0},
      {"[true]", false, 0},
      {"[true,3,0]", false, 0},
      {"[]", false, 0},
      {"{\"0\":true,\"1\":3}", false, 0},
      {"true", false, 0},
      {"null", false, 0},
      {"", false, 0},
      {"[true,3] x", false, 0},
      {"[true,3", false, 0},
      // Regression: the lenient reader took a leading byte-order mark.
      {"\xEF\xBB\xBF[true,3]", false, 0},
      {std::string("[true,3]\0x", 10), false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const FindResult result = find_result_from_text(c.text);
    EXPECT_EQ(result.found, c.found);
    EXPECT_EQ(result.count, c.count);
  }
}

// The query is page-supplied text that ends up inside a script, so quotes, backslashes and line
// breaks have to arrive escaped. The raw string literals show the characters as they stand in the
// script: a line break is a backslash followed by n.
TEST(FindScript, QueryIsInsertedAsAJsonStringLiteral) {
  struct Case {
    std::string query;
    bool backwards;
    const char* expect_call;  // the arguments closing the script
  };
  const Case cases[] = {
      {"abc", false, R"(("abc",false))"},
      {"abc", true, R"(("abc",true))"},
      {"", false, R"(("",false))"},
      {"say \"hi\" \\ </script>", false, R"(("say \"hi\" \\ </script>",false))"},
      {"line\nbreak", true, R"(("line\nbreak",true))"},
      {"\xff", false, R"(("",false))"},  // not UTF-8: searched as the empty query
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const std::string script = find_in_page_script(c.query, c.backwards);
    const std::string tail = c.expect_call;
    ASSERT_GE(script.size(), tail.size());
    EXPECT_EQ(script.substr(script.size() - tail.size()), tail);
    // find() returns the first occurrence, so equality with the tail's position rules out an
    // earlier copy in the script body.
    EXPECT_EQ(script.find(tail), script.size() - tail.size()) << "inserted once, at the end";
  }
}

TEST(FindAndSnapshot, FindRunsInTheActiveTabAndRepliesFound) {
  Harness h;
  AppState& state = h.state();
  // Makes the second tab active without a switch command, so the checks can tell the active tab
  // from the first one.
  state.active = 1;
  struct Case {
    const char* message;
    Result<std::string> script_result;
    json expect_reply;
  };
  // found and total are passed on independently, so "[false,4]" still reports a total of 4. A
  // failed script and an unreadable result both become not found with total 0, so the page gets an
  // answer in each case.
  const Case cases[] = {
      {R"({"t":"find","q":"needle"})", std::string("[true,4]"), json::parse(R"({"found":true,"t":"found","total":4})")},
      {R"({"t":"find","q":"needle","back":true})", std::string("[false,4]"),
       json::parse(R"({"found":false,"t":"found","total":4})")},
      {R"({"t":"find","q":""})", std::string("[false,0]"), json::parse(R"({"found":false,"t":"found","total":0})")},
      {R"({"t":"find","q":"x"})", make_error("script failed"), json::parse(R"({"found":false,"t":"found","total":0})")},
      {R"({"t":"find","q":"x"})", std::string("\"odd\""), json::parse(R"({"found":false,"t":"found","total":0})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const json message = json::parse(c.message);
    h.tab_view(1).set_script_result(c.script_result);
    // The call log also holds calls from start-up and from earlier rows, so only its growth by one
    // is checked.
    const std::size_t before = h.tab_view(1).calls().size();
    h.send(c.message);
    ASSERT_EQ(h.tab_view(1).calls().size(), before + 1);
    EXPECT_EQ(h.tab_view(1).calls().back(),
              "run_script_json " + find_in_page_script(message.value("q", ""), message.value("back", false)));
    h.run_posted();
    EXPECT_EQ(h.received(), std::vector<json>{c.expect_reply});
  }
  for (const std::string& call : h.tab_view(0).calls()) {
    EXPECT_NE(call.rfind("run_script_json", 0), 0u) << "the background tab is not searched";
  }
}

TEST(FindAndSnapshot, FindWithoutATabDoesNothing) {
  Harness h;
  AppState& state = h.state();
  state.tabs.clear();
  h.send(R"({"t":"find","q":"needle"})");
  h.send(R"({"t":"findClose"})");
  h.run_posted();
  EXPECT_TRUE(h.received().empty());
}

// Closing the find bar undoes its effect in the page by clearing the selection, then hands the
// keyboard focus to the active tab. The focus count is compared with its earlier value because the
// view may have been focused before.
TEST(FindAndSnapshot, FindCloseClearsTheSelectionAndFocusesTheTab) {
  Harness h;
  AppState& state = h.state();
  state.active = 1;
  const int focus = h.tab_view(1).focus_count();
  h.send(R"({"t":"findClose"})");
  EXPECT_EQ(h.tab_view(1).scripts(), std::vector<std::string>{"getSelection().removeAllRanges()"});
  EXPECT_EQ(h.tab_view(1).focus_count(), focus + 1);
  EXPECT_TRUE(h.tab_view(0).scripts().empty());
  h.run_posted();
  EXPECT_TRUE(h.received().empty()) << "no reply";
}

}  // namespace
}  // namespace kv::testing
