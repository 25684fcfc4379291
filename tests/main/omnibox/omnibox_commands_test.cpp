// The address bar's commands on the host: "go", "suggest", the remote answer, and the address
// a content tab's internal search request loads.
#include "main/omnibox/omnibox_commands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../omnibox/local_http_server.h"
#include "../fake_browser.h"
#include "main/app/internal_urls.h"
#include "main/ui/ui_commands.h"
#include "main/loop/user_event_handler.h"
#include "omnibox/search_address.h"

namespace kv::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// One ordinary tab is open and active. Messages enter as the JSON text a page would send, and
// answers are read back from the scripts run in the UI view.
class OmniboxCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    browser_.write_session({"https://a.test/"}, 0);
    state_ = &browser_.started();
    browser_.make_ui_ready();
    // No test reaches the real search service: remote suggestions stay off unless a case
    // makes sure nothing is sent.
    state_->settings.suggestions = false;
  }

  // Sends text rather than the parsed value, so the handler's own parsing and type checks are part
  // of each test.
  void send(const json& message) { handle_ui_message(*state_, message.dump()); }

  // The messages the page received, parsed, from index `from` on.
  std::vector<json> page_messages(std::size_t from = 0) const {
    std::vector<json> messages;
    // A message reaches the page as a call such as window.kv&&kv.recv({}). The prefix is 19
    // characters long, so for this script of 22 the text from position 19 with length 22 - 19 - 1
    // = 2 is "{}", without the closing bracket.
    const std::string prefix = "window.kv&&kv.recv(";
    const auto& scripts = browser_.ui_view().scripts();
    // The index counts scripts, not parsed messages. Callers pass an earlier ui_messages() value
    // as the start, so that number has to count the same scripts.
    for (std::size_t i = from; i < scripts.size(); ++i) {
      const std::string& script = scripts[i];
      // Scripts of another form are skipped, since they hold no message to parse.
      if (!script.starts_with(prefix)) continue;
      messages.push_back(json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 1)));
    }
    return messages;
  }
  std::vector<json> suggest_messages(std::size_t from = 0) const {
    std::vector<json> out;
    for (json& m : page_messages(from)) {
      // A message without "t" yields the empty default and is passed over instead of throwing.
      if (m.value("t", "") == "suggest") out.push_back(std::move(m));
    }
    return out;
  }

  // Handles posted events until `count` suggest answers arrived (worker threads post late), or
  // `rounds` of 10 ms have passed.
  void wait_for_suggest_messages(std::size_t count, int rounds = 500) {
    // The count covers all suggest answers since the start of the test, including the local one.
    // The default of 500 rounds waits about five seconds before giving up, and the caller's own
    // size check then fails.
    for (int i = 0; i < rounds && suggest_messages().size() < count; ++i) {
      std::this_thread::sleep_for(10ms);
      // Cleared before each run, so that no hook set earlier takes part in it.
      browser_.platform.while_running = nullptr;
      browser_.loop->run(*state_);
    }
  }

  FakeBrowser browser_;
  AppState* state_ = nullptr;
};

// The cases share one browser and build on each other. The counts are therefore read anew before
// every send, and the active tab is looked up again after it.
TEST_F(OmniboxCommands, GoResolvesAndOpensWhereAsked) {
  struct Case {
    const char* why;
    json message;
    std::string navigated;  // address loaded in the active tab, or empty
    std::string new_tab;    // address of a new active tab, or empty
  };
  // Built by the same function and from the same settings as the command uses, so the test does
  // not depend on how a search address is written.
  const std::string search = search_url_for_query("hello world", state_->settings);
  const Case cases[] = {
      {"blank input does nothing", {{"t", "go"}, {"input", "   "}}, "", ""},
      {"missing input does nothing", {{"t", "go"}}, "", ""},
      {"input that is no text does nothing", {{"t", "go"}, {"input", 5}, {"newTab", true}}, "", ""},
      {"address in the active tab", {{"t", "go"}, {"input", "a.example"}}, "https://a.example", ""},
      {"newTab must be the boolean true", {{"t", "go"}, {"input", "a.example"}, {"newTab", "yes"}},
       "https://a.example", ""},
      {"newTab false", {{"t", "go"}, {"input", "b.example/x"}, {"newTab", false}}, "https://b.example/x", ""},
      {"search", {{"t", "go"}, {"input", "hello world"}}, search, ""},
      {"new foreground tab", {{"t", "go"}, {"input", "localhost:3000"}, {"newTab", true}}, "",
       "http://localhost:3000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::size_t tabs = state_->tabs.size();
    // Needed for the cases that must do nothing: the number of tabs alone would not reveal a load
    // in the current tab.
    const std::size_t navigations = browser_.view(state_->active).navigations().size();
    const std::size_t messages = browser_.ui_messages();
    send(c.message);
    if (!c.new_tab.empty()) {
      ASSERT_EQ(state_->tabs.size(), tabs + 1);
      const Tab& tab = state_->tabs[state_->active];
      EXPECT_EQ(tab.url, c.new_tab);
      // The active tab is not private here, and the new one must not be either.
      EXPECT_FALSE(tab.is_private);
      EXPECT_EQ(browser_.view(state_->active).navigations().back(), c.new_tab);
    } else if (!c.navigated.empty()) {
      EXPECT_EQ(state_->tabs.size(), tabs);
      EXPECT_EQ(browser_.view(state_->active).navigations().back(), c.navigated);
    } else {
      EXPECT_EQ(state_->tabs.size(), tabs);
      EXPECT_EQ(browser_.view(state_->active).navigations().size(), navigations);
      EXPECT_EQ(browser_.ui_messages(), messages) << "no reply and no state push";
    }
  }
}

// A sequence number that is no unsigned whole number is answered as 0 rather than dropped, so -1,
// 3.5 and "4" all give 0. The largest 64-bit value must come back exact, which it would not after
// a detour through a floating-point number.
TEST_F(OmniboxCommands, SuggestAnswersAtOnceWithTheRequestNumber) {
  struct Case {
    const char* why;
    json message;
    uint64_t seq;
  };
  const Case cases[] = {
      {"number kept", {{"t", "suggest"}, {"q", "x"}, {"seq", 7}}, 7},
      {"largest number", {{"t", "suggest"}, {"q", "x"}, {"seq", UINT64_MAX}}, UINT64_MAX},
      {"fraction", {{"t", "suggest"}, {"q", "x"}, {"seq", 3.5}}, 0},
      {"negative", {{"t", "suggest"}, {"q", "x"}, {"seq", -1}}, 0},
      {"text", {{"t", "suggest"}, {"q", "x"}, {"seq", "4"}}, 0},
      {"missing", {{"t", "suggest"}, {"q", "x"}}, 0},
      {"query not a text", {{"t", "suggest"}, {"q", 12}, {"seq", 2}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::size_t before = browser_.ui_messages();
    send(c.message);
    // Starts at the count taken before the send, so the answers to earlier cases are left out.
    // Remote suggestions are off, which is why exactly one answer is expected.
    const std::vector<json> answers = suggest_messages(before);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0]["seq"].get<uint64_t>(), c.seq);
    EXPECT_EQ(answers[0]["local"], json::array());
  }
}

// "WIKI" matches without regard to case, in the title "My Wiki" for the bookmark and in the
// address en.wiki.example for the history entry, whose title is empty. The other two entries
// contain it nowhere.
TEST_F(OmniboxCommands, SuggestListsBookmarksThenHistory) {
  state_->store.bookmarks = {{"https://w.example/", "My Wiki", 1}, {"https://o.example/", "Other", 2}};
  state_->store.history = {{"https://en.wiki.example/", "", 3, 1}, {"https://news.example/", "News", 2, 1}};
  send({{"t", "suggest"}, {"q", "WIKI"}, {"seq", 3}});
  const std::vector<json> answers = suggest_messages();
  ASSERT_EQ(answers.size(), 1u);
  // Comparing the dumped text works because this JSON type keeps its keys sorted: "local", "seq",
  // "t", and within an entry "kind", "title", "url".
  EXPECT_EQ(answers[0].dump(),
            R"({"local":[{"kind":"bookmark","title":"My Wiki","url":"https://w.example/"},)"
            R"({"kind":"history","title":"","url":"https://en.wiki.example/"}],"seq":3,"t":"suggest"})");
}

TEST_F(OmniboxCommands, BlankQueryStartsNoRemoteRequest) {
  state_->settings.suggestions = true;
  send({{"t", "suggest"}, {"q", "  "}, {"seq", 7}});
  // Waits for a second answer that must not come. It always uses up its 30 rounds, about 300 ms,
  // which is why it does not take the default.
  wait_for_suggest_messages(2, 30);
  const std::vector<json> answers = suggest_messages();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].dump(), R"({"local":[],"seq":7,"t":"suggest"})");
}

// The page gets a remote answer even when no request is made, so it is not left waiting for one.
// The local answer is given during the send and is therefore first; the empty remote list comes
// second through the loop.
TEST_F(OmniboxCommands, QueryTooLongForTheServiceStillGetsAnEmptyRemoteAnswer) {
  state_->settings.suggestions = true;  // 201 bytes after trimming: nothing is sent
  send({{"t", "suggest"}, {"q", " " + std::string(201, 'q') + " "}, {"seq", 11}});
  wait_for_suggest_messages(2);
  const std::vector<json> answers = suggest_messages();
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1].dump(), R"({"remote":[],"seq":11,"t":"suggest"})");
}

TEST_F(OmniboxCommands, RemotePhrasesReachThePageThroughTheLoop) {
  LocalHttpServer server({200, R"(["ki", ["kittens", "kites"]])"});
  // Called directly with the local server's origin, so no "suggest" message is sent and no local
  // answer is counted. Only the phrases in the second element of the reply reach the page, under
  // the number 5 given here.
  start_remote_suggestions(state_->proxy, server.origin(), "us-en", "ki", 5);
  wait_for_suggest_messages(1);
  const std::vector<json> answers = suggest_messages();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].dump(), R"({"remote":["kittens","kites"],"seq":5,"t":"suggest"})");
  // Read after the answer has arrived, when the request must already have been received.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_TRUE(server.requests()[0].starts_with("GET /ac/?q=ki&kl=us-en&type=list HTTP/1.1")) << server.requests()[0];
}

// A page can send its own tab to the internal search address with any query; only web
// addresses and the new-tab page may be loaded as resolved.
TEST(SearchRequestAddress, LoadsOnlyWebAddressesAndTheNewTabPage) {
  const Settings settings;
  const std::string file = "file:///etc/passwd";
  struct Case {
    std::string query;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"   ", std::nullopt},
      {"kittens", search_url_for_query("kittens", settings)},
      {"example.com/x", "https://example.com/x"},
      {"http://example.com/", "https://example.com/"},
      {"HTTPS://Example.com/", "HTTPS://Example.com/"},
      {"http://localhost:8080/", "http://localhost:8080/"},
      {"about:newtab", newtab_page_url()},
      {file, search_url_for_query(file, settings)},
      {"FILE:///etc/passwd", search_url_for_query("FILE:///etc/passwd", settings)},
      {"data:text/html,<script>x()</script>", search_url_for_query("data:text/html,<script>x()</script>", settings)},
      {"about:blank", search_url_for_query("about:blank", settings)},
      {"view-source:https://a.example/", search_url_for_query("view-source:https://a.example/", settings)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(search_request_address(c.query, settings), c.expected);
  }
}

// Runs the same rule through the event handler, to show that both the tab's address and the view's
// load use the search address instead of the file.
TEST_F(OmniboxCommands, SearchRequestForALocalFileSearchesInstead) {
  const uint64_t id = state_->tabs[0].id;
  handle_user_event(*state_, SearchRequested{"file:///etc/passwd", id});
  const std::string expected = search_url_for_query("file:///etc/passwd", state_->settings);
  EXPECT_EQ(state_->tabs[0].url, expected);
  EXPECT_EQ(browser_.view(0).navigations().back(), expected);
}

}  // namespace
}  // namespace kv::testing
