/*
 * Checks the suggestion service client at three levels: the request address, the blocking fetch,
 * and the thread function that hands a result to a sink. A local HTTP server gives a canned reply
 * and records what reached it, so tests can compare both the phrases returned and the requests
 * sent. Failures of the service all come out as an empty list, which is why several tests count
 * requests as well.
 */
#include "omnibox/suggestion_fetch.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "local_http_server.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using Phrases = std::vector<std::string>;

// Short limit so the slow-server case ends quickly; the default is the 3 s of the product.
constexpr std::chrono::milliseconds kTestLimit = 400ms;

SuggestionRequest request_to(const testing::LocalHttpServer& server, std::string query,
                             std::chrono::milliseconds limit = kSuggestionTimeLimit) {
  // The values are matched to members by position, so reordering SuggestionRequest breaks this
  // line. The region set here is what the request-line check later expects as kl=us-en.
  return SuggestionRequest{server.origin(), "us-en", std::move(query), 9, limit};
}

TEST(SuggestionRequestUrl, EncodesQueryAndRegion) {
  EXPECT_EQ(suggestion_request_url("https://s.test", "wt-wt", "  a b&c\u3000"),
            "https://s.test/ac/?q=a%20b%26c&kl=wt-wt&type=list");
  EXPECT_EQ(suggestion_request_url("https://s.test", "x y", "é"), "https://s.test/ac/?q=%C3%A9&kl=x%20y&type=list");
}

TEST(SuggestionRequestUrl, QueryMustBeOneTo200BytesAfterTrimming) {
  struct Case {
    const char* why;
    std::string query;
    bool sent;
  };
  // The length is taken after trimming: 200 letters with two spaces on either side are 204 bytes,
  // yet they are sent. The last row has 101 + 99 letters plus a two-byte character, 202 bytes, and
  // is refused.
  const Case cases[] = {
      {"blank", " \t\u00A0", false},
      {"200 bytes", std::string(200, 'a'), true},
      {"200 bytes inside white space", "  " + std::string(200, 'a') + "  ", true},
      {"201 bytes", std::string(201, 'a'), false},
      {"201 bytes of two-byte characters", std::string(100, 'x') + std::string(50, 'y') + "\u00E9", true},
      {"202 bytes of two-byte characters", std::string(101, 'x') + std::string(99, 'y') + "\u00E9", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(suggestion_request_url("https://s.test", "wt-wt", c.query).has_value(), c.sent);
  }
}

TEST(FetchSearchSuggestions, SendsOneHttp11GetWithTheProductAgent) {
  testing::LocalHttpServer server({200, R"(["a b", ["a bc", "a bd"]])"});
  EXPECT_EQ(fetch_search_suggestions(request_to(server, " a b ")), (Phrases{"a bc", "a bd"}));
  const std::vector<std::string> requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].starts_with("GET /ac/?q=a%20b&kl=us-en&type=list HTTP/1.1\r\n")) << requests[0];
  // The line breaks on both sides pin the whole header line, so a version or other text after the
  // agent name fails the test.
  EXPECT_NE(requests[0].find("\r\nUser-Agent: Korvel-Browser\r\n"), std::string::npos) << requests[0];
}

TEST(FetchSearchSuggestions, EveryFailureGivesNoPhrases) {
  struct Case {
    const char* why;
    testing::CannedReply reply;
    std::chrono::milliseconds limit;
  };
  // The 500 and 404 rows carry a valid body, so the status alone must lead to the empty list. In
  // the last row the JSON text is 11 bytes long, and limit - 10 + 11 is one byte over the limit.
  const Case cases[] = {
      {"server error", {500, R"(["q", ["x"]])"}, kSuggestionTimeLimit},
      {"client error", {404, R"(["q", ["x"]])"}, kSuggestionTimeLimit},
      {"not JSON", {200, "<html>busy</html>"}, kSuggestionTimeLimit},
      {"slower than the limit", {200, R"(["q", ["x"]])", 5s}, kTestLimit},
      {"one byte over 10 MiB", {200, std::string(kSuggestionBodyMaxBytes - 10, ' ') + R"(["q",["x"]])"},
       kSuggestionTimeLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    testing::LocalHttpServer server(c.reply);
    EXPECT_EQ(fetch_search_suggestions(request_to(server, "q", c.limit)), Phrases{});
    // One recorded request shows that the empty list came from handling the reply, not from a
    // request that was skipped, and that a failure is not retried.
    EXPECT_EQ(server.requests().size(), 1u);
  }
}

TEST(FetchSearchSuggestions, BodyOfExactly10MiBIsRead) {
  // The limit is inclusive; a padded valid document of exactly 10 MiB still parses.
  const std::string document = R"(["q",["x"]])";
  // JSON allows leading white space, so the padding changes the size and not the meaning. Without
  // it the document would be 11 bytes and say nothing about the limit.
  testing::LocalHttpServer server({200, std::string(kSuggestionBodyMaxBytes - document.size(), ' ') + document});
  EXPECT_EQ(fetch_search_suggestions(request_to(server, "q")), Phrases{"x"});
}

TEST(FetchSearchSuggestions, OnlyHttpAndHttpsAreSpoken) {
  testing::LocalHttpServer server({200, R"(["q", ["x"]])"});
  SuggestionRequest request = request_to(server, "q");
  // The port belongs to the running server, so a client that ignored the scheme would reach it and
  // leave a recorded request.
  request.origin = "ftp://127.0.0.1:" + std::to_string(server.port());
  EXPECT_EQ(fetch_search_suggestions(request), Phrases{});
  request.origin = "file://";
  EXPECT_EQ(fetch_search_suggestions(request), Phrases{});
  EXPECT_TRUE(server.requests().empty());
}

TEST(FetchSearchSuggestions, UnreachableServiceGivesNoPhrases) {
  uint16_t port = 0;
  {
    testing::LocalHttpServer closed({200, "[]"});
    // The number is kept because the server object is destroyed at the end of this block, before
    // the fetch starts.
    port = closed.port();
  }
  SuggestionRequest request{"http://127.0.0.1:" + std::to_string(port), "wt-wt", "q", 1, kTestLimit};
  EXPECT_EQ(fetch_search_suggestions(request), Phrases{});
}

// The worker posts exactly one result carrying the request number, also when nothing is sent.
TEST(FetchSearchSuggestionsThread, PostsOneResultPerRequest) {
  testing::LocalHttpServer server({200, R"([{"phrase":"q1"},{"phrase":"q2"}])"});
  std::mutex mutex;
  std::vector<SuggestionResult> posted;
  auto sink = [&](SuggestionResult result) {
    // Both workers may call the sink at the same time, and the vector itself has no locking.
    std::lock_guard lock(mutex);
    posted.push_back(std::move(result));
    return true;
  };
  SuggestionRequest fetched = request_to(server, "q");
  fetched.seq = 41;
  SuggestionRequest too_long = request_to(server, std::string(201, 'q'));
  too_long.seq = 42;
  // The two threads may finish in either order, so the checks go by seq and not by position. The
  // sink refers to locals of this test, which is why both joins must come before those locals are
  // read or destroyed.
  std::thread first(fetch_search_suggestions_thread, sink, fetched);
  std::thread second(fetch_search_suggestions_thread, sink, too_long);
  first.join();
  second.join();
  ASSERT_EQ(posted.size(), 2u);
  for (const SuggestionResult& result : posted) {
    SCOPED_TRACE(result.seq);
    if (result.seq == 41) {
      EXPECT_EQ(result.phrases, (Phrases{"q1", "q2"}));
    } else {
      EXPECT_EQ(result.seq, 42u);
      EXPECT_TRUE(result.phrases.empty());
    }
  }
  EXPECT_EQ(server.requests().size(), 1u);  // the over-long query sent nothing
}

TEST(FetchSearchSuggestionsThread, EndsQuietlyWhenTheLoopIsGone) {
  int calls = 0;
  // It runs on the test's own thread, so the plain counter needs no lock. A sink that returns
  // false must not be called a second time.
  fetch_search_suggestions_thread(
      [&](SuggestionResult) {
        ++calls;
        return false;
      },
      SuggestionRequest{"http://127.0.0.1:9", "wt-wt", "", 3, kTestLimit});
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kv
