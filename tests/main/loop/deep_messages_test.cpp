// Every message a page can send the host, at its size cap with the deepest nesting that fits:
// what the reader refuses is dropped whole and changes nothing, and the same kinds nested as
// deep as the reader allows still work.
#include <gtest/gtest.h>

#include <thread>

#include "../fake_browser.h"
#include "base/json/strict_reader.h"
#include "main/loop/user_event_handler.h"
#include "main/passkeys/passkey_events.h"
#include "main/ui/ui_channel.h"

namespace kv {
namespace {

constexpr std::size_t kPasskeyCap = 262'143;
constexpr std::size_t kPageMessageCap = 199;
const char* kPage = "https://www.example.com/login";

// `before` + n "[" + n "]" + `after` with the largest n that fits, padded to exactly `cap` bytes.
std::string nested_to_cap(const std::string& before, const std::string& after, std::size_t cap) {
  const std::size_t n = (cap - before.size() - after.size()) / 2;
  const std::size_t pad = cap - before.size() - after.size() - 2 * n;
  return before + std::string(n, '[') + std::string(n, ']') + std::string(pad, ' ') + after;
}

// Exactly `depth` levels of nesting counting the message object itself.
std::string nested(const std::string& before, const std::string& after, std::size_t depth) {
  return before + std::string(depth - 1, '[') + std::string(depth - 1, ']') + after;
}

class DeepMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_.started({kPage});
    browser_.platform.window()->set_foreground(true);
    browser_.view(0).set_current_url(kPage);
    browser_.make_ui_ready();
  }
  AppState& state() { return *browser_.state; }
  void handle_posted() {
    browser_.platform.while_running = nullptr;
    browser_.loop->run(state());
  }
  std::size_t reply_scripts() {
    std::size_t count = 0;
    for (const auto& s : browser_.view(0).scripts()) count += s.rfind("window.__kvWebAuthn&&", 0) == 0;
    return count;
  }

  testing::FakeBrowser browser_;
};

// Fault: a passkey request 131,000 levels deep was copied recursively and crashed the browser.
TEST_F(DeepMessages, APasskeyRequestAtTheCapIsDroppedAndOneAtTheDepthLimitRuns) {
  const std::string deep =
      nested_to_cap(R"({"k":"webauthn","op":"create","id":1,"options":)", "}", kPasskeyCap);
  ASSERT_EQ(deep.size(), kPasskeyCap);
  browser_.view(0).fire_message(kPage, deep);
  handle_posted();
  EXPECT_FALSE(state().pending_passkey.has_value());
  EXPECT_EQ(reply_scripts(), 0u) << "an unreadable message gets no reply";

  // The same nesting inside a well-formed request, as deep as the reader takes: it runs.
  const std::string deepest_accepted = nested(
      R"({"k":"webauthn","op":"create","id":2,"options":{"user":{"id":"dXNlcg"},"challenge":"AAEC","authenticatorSelection":{"x":)",
      "}}}", json::kMaxDepth - 2);
  browser_.view(0).fire_message(kPage, deepest_accepted);
  for (int i = 0; i < 100000 && reply_scripts() == 0; ++i) {
    handle_posted();
    std::this_thread::yield();
  }
  ASSERT_EQ(reply_scripts(), 1u);
  EXPECT_NE(browser_.view(0).scripts().back().find(R"("ok":true)"), std::string::npos);
}

TEST_F(DeepMessages, UiPageCommandsAtTheCapAreDroppedAndAtTheDepthLimitRun) {
  const std::size_t tabs = state().tabs.size();
  const std::string deep = nested_to_cap(R"({"t":"newTab","v":)", "}", kMaxUiMessageBytes);
  ASSERT_EQ(deep.size(), kMaxUiMessageBytes);
  browser_.ui_view().fire_message("https://korvel.localhost/chrome.html", deep);
  handle_posted();
  EXPECT_EQ(state().tabs.size(), tabs);

  browser_.ui_view().fire_message("https://korvel.localhost/chrome.html",
                                  nested(R"({"t":"newTab","v":)", "}", json::kMaxDepth));
  handle_posted();
  EXPECT_EQ(state().tabs.size(), tabs + 1);
}

// The page hook's messages are small: the deepest nesting that fits is within the reader's limit.
TEST_F(DeepMessages, ContentPageMessagesAtTheCapAreRead) {
  const std::size_t tabs = state().tabs.size();
  browser_.view(0).fire_message(kPage, nested_to_cap(R"({"k":"key","a":"newTab","v":)", "}", kPageMessageCap + 1));
  handle_posted();
  EXPECT_EQ(state().tabs.size(), tabs) << "one byte over the cap";
  const std::string deep = nested_to_cap(R"({"k":"key","a":"newTab","v":)", "}", kPageMessageCap);
  ASSERT_EQ(deep.size(), kPageMessageCap);
  browser_.view(0).fire_message(kPage, deep);
  handle_posted();
  EXPECT_EQ(state().tabs.size(), tabs + 1);
}

}  // namespace
}  // namespace kv
