/*
 * Checks both directions of the channel between the browser and its UI page. Incoming texts go
 * through ui_ipc_handler, which looks at the sender's address and the size and posts what passes
 * to an event queue that the tests drain. Outgoing messages go through send_to_ui, which wraps
 * them in a script for the UI web view; a fake view records the scripts. Nothing goes out until
 * ui_ready is set and a view exists. One address table drives both the navigation filter and the
 * message filter, so the two must agree.
 */
#include "main/ui/ui_channel.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/ui/ui_state.h"
#include "platform/fake/fake_platform.h"

namespace kv {
namespace {

using nlohmann::json;
using platform::fake::FakeWebView;

const char* const kOriginCases[][2] = {
    // {address, "1" when on the internal origin}
    {"https://korvel.localhost", "1"},
    {"https://korvel.localhost/", "1"},
    {"https://korvel.localhost/chrome.html", "1"},
    {"https://korvel.localhost/chrome.html?x=1#y", "1"},
    {"https://korvel.localhost//x", "1"},
    // A host that merely begins with the internal host name is another site.
    {"https://korvel.localhost.evil.test/chrome.html", ""},
    {"https://korvel.localhostx/", ""},
    {"https://korvel.localhost:443/", ""},
    {"https://korvel.localhost@evil.test/", ""},
    {"https://korvel.localhost?x", ""},
    {"https://korvel.localhost#x", ""},
    {"HTTPS://korvel.localhost/", ""},
    {"https://KORVEL.localhost/", ""},
    {"http://korvel.localhost/", ""},
    {"korvel://korvel.localhost/chrome.html", ""},
    {"https://evil.test/https://korvel.localhost/", ""},
    {"about:blank", ""},
    {"", ""},
};

TEST(UiChannel, InternalOriginTestIsExactUpToThePath) {
  for (const auto& c : kOriginCases) {
    SCOPED_TRACE(c[0]);
    // An empty marker still has its terminating NUL at index 0, so this read is valid for both
    // kinds of row.
    const bool expected = c[1][0] == '1';
    EXPECT_EQ(is_on_internal_origin(c[0]), expected);
    EXPECT_EQ(ui_navigation_filter(c[0]), expected);
  }
}

// The message filter with a real queue behind the proxy.
class UiIpcTest : public ::testing::Test {
 protected:
  // Empties the queue, so each case starts without leftovers of the one before. An event of
  // another kind fails the test but does not stop the loop.
  std::vector<std::string> drain() {
    std::vector<std::string> texts;
    while (std::optional<UserEvent> event = queue_->pop()) {
      EXPECT_TRUE(std::holds_alternative<UiMessage>(*event));
      if (auto* message = std::get_if<UiMessage>(&*event)) texts.push_back(message->text);
    }
    return texts;
  }

  // Must stay declared before proxy_, which is initialised from it: members are initialised in
  // declaration order.
  std::shared_ptr<EventQueue> queue_ = std::make_shared<EventQueue>(nullptr);
  EventProxy proxy_{queue_};
};

TEST_F(UiIpcTest, AcceptsMessagesOfInternalDocumentsOnly) {
  for (const auto& c : kOriginCases) {
    SCOPED_TRACE(c[0]);
    ui_ipc_handler(proxy_, c[0], R"({"t":"ready"})");
    std::vector<std::string> posted = drain();
    if (c[1][0] == '1') {
      EXPECT_EQ(posted, std::vector<std::string>{R"({"t":"ready"})"});
    } else {
      EXPECT_TRUE(posted.empty());
    }
  }
}

// Only the length counts here: an empty body and a run of "x", neither of them JSON, are delivered
// as they are. 1,999,999 bytes pass and 2,000,000 do not.
TEST_F(UiIpcTest, SizeLimitIsOneByteUnderTwoMillion) {
  struct Case {
    size_t size;
    bool delivered;
  };
  const Case cases[] = {{0, true}, {1'999'999, true}, {2'000'000, false}, {2'000'001, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string body(c.size, 'x');
    ui_ipc_handler(proxy_, "https://korvel.localhost/chrome.html", body);
    std::vector<std::string> posted = drain();
    // Stops the test on a wrong count, so posted[0] below is not read from an empty list.
    ASSERT_EQ(posted.size(), c.delivered ? 1u : 0u);
    if (c.delivered) {
      // EXPECT_EQ would print both texts on failure, nearly two million bytes each.
      EXPECT_TRUE(posted[0] == body);  // unchanged, byte for byte
    }
  }
}

TEST_F(UiIpcTest, PostAfterTheLoopEndedIsDropped) {
  // Closed before the post, so the handler meets a queue that takes nothing more; the text must
  // vanish without an error.
  queue_->close();
  ui_ipc_handler(proxy_, "https://korvel.localhost/chrome.html", R"({"t":"ready"})");
  EXPECT_TRUE(drain().empty());
  // A proxy without a loop drops as well.
  ui_ipc_handler(EventProxy{}, "https://korvel.localhost/chrome.html", R"({"t":"ready"})");
}

// An AppState whose UI web view is a fake that records the scripts it runs.
class SendToUiTest : public ::testing::Test {
 protected:
  // The window and the context come first because the view is created from both. Each ASSERT_TRUE
  // returns before value() is called on a failed result. ui_ready is left untouched, which the
  // first test relies on.
  void SetUp() override {
    auto window = platform_.create_window(platform::WindowOptions{}, platform::WindowHandlers{});
    ASSERT_TRUE(window.ok());
    app_.window = std::move(window.value());
    auto context = platform_.create_web_context(platform::WebContextOptions{});
    ASSERT_TRUE(context.ok());
    app_.web_context = std::move(context.value());
    auto view = platform_.create_web_view(*app_.window, *app_.web_context, platform::WebViewOptions{});
    ASSERT_TRUE(view.ok());
    app_.ui_view = std::move(view.value());
    app_.platform = &platform_;
  }

  // The cast is unchecked and holds because platform_ is the fake platform. Not to be called once
  // ui_view has been reset, since it dereferences the pointer.
  const std::vector<std::string>& scripts() const {
    return static_cast<const FakeWebView&>(*app_.ui_view).scripts();
  }

  // Declared before app_, so it is destroyed after it: app_ holds a pointer to the platform and
  // the objects it created.
  platform::fake::FakePlatform platform_;
  AppState app_;
};

TEST_F(SendToUiTest, MessagesBeforeReadyAreDroppedNotQueued) {
  send_to_ui(app_, ui_toast_message("toast.cleared"));
  push_state(app_);
  EXPECT_TRUE(scripts().empty());

  // Setting the flag must not release the two earlier messages. In the script that follows, the
  // window.kv guard makes the call do nothing on a page that has not defined kv.
  app_.ui_ready = true;
  send_to_ui(app_, ui_action_message("focusOmnibox"));
  // Only the message sent after "ready" arrives; the earlier ones are gone.
  EXPECT_EQ(scripts(),
            std::vector<std::string>{R"(window.kv&&kv.recv({"a":"focusOmnibox","t":"action"}))"});
}

TEST_F(SendToUiTest, PushStateSendsTheWholeState) {
  app_.ui_ready = true;
  app_.store.bookmarks = {{"https://a.test/", "A", 1}};
  push_state(app_);
  ASSERT_EQ(scripts().size(), 1u);
  const std::string& script = scripts()[0];
  const std::string prefix = "window.kv&&kv.recv(";
  ASSERT_TRUE(script.starts_with(prefix));
  ASSERT_TRUE(script.ends_with(")"));
  // Cuts off the 19 characters of the prefix and the closing parenthesis, leaving the JSON
  // argument. It is compared with a state built afresh, so app_ must not change between the push
  // and the check.
  std::string text = script.substr(prefix.size(), script.size() - prefix.size() - 1);
  EXPECT_EQ(text, build_ui_state(app_).dump());
}

// Each text that is not valid UTF-8 is emptied where it stands, inside lists and nested objects
// too, and the rest of the message still arrives: "fine" stays beside the emptied "bad\xff".
TEST_F(SendToUiTest, TextsThatAreNotUtf8AreSentEmpty) {
  app_.ui_ready = true;
  json message = {{"t", "toast"}, {"key", "ok"}, {"list", {"fine", std::string("bad\xff")}},
                  {"obj", {{"title", std::string("\xc3(")}}}};
  send_to_ui(app_, message);
  ASSERT_EQ(scripts().size(), 1u);
  EXPECT_EQ(scripts()[0],
            R"(window.kv&&kv.recv({"key":"ok","list":["fine",""],"obj":{"title":""},"t":"toast"}))");
}

TEST_F(SendToUiTest, WithoutAUiViewNothingHappens) {
  // Without this the readiness check could end the call early and the absent view would not be
  // tested. The test passes by finishing without a crash.
  app_.ui_ready = true;
  app_.ui_view.reset();
  send_to_ui(app_, ui_onboarding_message());
  push_state(app_);
}

// dump() writes members sorted by name, whatever order they were added in. The width is a
// floating-point number, so 1280 appears as 1280.0, and infinity, which JSON cannot express,
// becomes null. The total of 4000000000 would not fit a signed 32-bit integer.
TEST(UiMessages, FixedShapesInByteOrder) {
  struct Case {
    json message;
    const char* text;
  };
  const Case cases[] = {
      {ui_action_message("find"), R"({"a":"find","t":"action"})"},
      {ui_toast_message("toast.download"), R"({"key":"toast.download","t":"toast"})"},
      {ui_onboarding_message(), R"({"t":"onboarding"})"},
      {ui_history_changed_message(), R"({"t":"historyChanged"})"},
      {ui_import_busy_message(), R"({"t":"importBusy"})"},
      {ui_ext_popout_close_message(), R"({"t":"extPopoutClose"})"},
      {ui_ext_popout_message("dark-reader", "https://korvel.localhost/x"),
       R"({"slug":"dark-reader","t":"extPopout","url":"https://korvel.localhost/x"})"},
      {ui_snapshot_message("", 0), R"({"src":"","t":"snapshot","width":0.0})"},
      {ui_snapshot_message("data:image/jpeg;base64,AA==", 1280),
       R"({"src":"data:image/jpeg;base64,AA==","t":"snapshot","width":1280.0})"},
      {ui_snapshot_message("", std::numeric_limits<double>::infinity()),
       R"({"src":"","t":"snapshot","width":null})"},
      {ui_found_message(true, 9999), R"({"found":true,"t":"found","total":9999})"},
      {ui_update_progress_message(10, 4000000000ull),
       R"({"received":10,"t":"updateProgress","total":4000000000})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.message.dump(), c.text);
  }
}

}  // namespace
}  // namespace kv
