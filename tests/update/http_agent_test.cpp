// The update module's HTTP agent against a server of the test on 127.0.0.1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_http_server.h"
#include "update/download_policy.h"
#include "update/http_agent.h"

namespace kv {
namespace {

using namespace std::chrono_literals;
using testing::HttpRoute;
using testing::TestHttpServer;

// A 404 or a 500 is still an ok() Result: the caller has to look at status(), because ok() tells
// only that a response came in within the agent's limits.
TEST(HttpAgent, EveryStatusIsAResponse) {
  TestHttpServer server;
  server.set("/ok", HttpRoute::with_body("hello"));
  server.set("/gone", HttpRoute::with_body("oops").with_status(500));
  HttpAgent agent = build_http_agent(20s);
  // The first element fixes the tuple type for the braced ones after it. "/missing" has no route,
  // so its 404 with an empty body is the test server's own answer.
  for (auto [path, status, body] : {std::tuple{"/ok", 200L, "hello"}, {"/missing", 404L, ""}, {"/gone", 500L, "oops"}}) {
    SCOPED_TRACE(path);
    Result<HttpResponse> r = agent.get(server.url(path), 1024);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r->status(), status);
    EXPECT_EQ(r->body, body);
  }
}

TEST(HttpAgent, SendsTheUserAgentOverHttp11) {
  TestHttpServer server;
  server.set("/x", HttpRoute::with_body("x"));
  ASSERT_TRUE(build_http_agent(std::nullopt).get(server.url("/x?q=1"), 10).ok());
  const auto requests = server.requests();
  // ASSERT rather than EXPECT, since the next lines index the first entry. One entry also shows
  // that a plain get is a single request.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/x?q=1");
  EXPECT_EQ(requests[0].header("user-agent"), "Korvel-Browser/0.1.5 (linux; x86_64)");
}

TEST(HttpAgent, OverallTimeLimit) {
  TestHttpServer server;
  // The answer is due after 3 s and the limit is 200 ms, a gap wide enough that a slow machine
  // does not change the outcome.
  server.set("/slow", HttpRoute::with_body("late").with_delay(3s));
  Result<HttpResponse> r = build_http_agent(200ms).get(server.url("/slow"), 100);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("timed out"), std::string::npos) << r.error();
}

TEST(HttpAgent, FailuresAreTheClientsDescription) {
  int closed_port = 0;
  {
    // The server lives just for this block while its port number outlives it, so the get below
    // goes to an address where the server has gone.
    TestHttpServer gone;
    closed_port = gone.port();
  }
  Result<HttpResponse> r =
      build_http_agent(5s).get("http://127.0.0.1:" + std::to_string(closed_port) + "/", 100);
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
  // Only http and https.
  r = build_http_agent(5s).get("file:///etc/hostname", 100);
  EXPECT_FALSE(r.ok());
}

// The cap is inclusive: 1000 bytes pass a cap of 1000 and fail at 999. Without an announced length
// the agent can find the excess only by counting what it reads, so both kinds of answer are tried
// on both sides of the limit.
TEST(HttpAgent, SizeCapCountedWhileReading) {
  TestHttpServer server;
  server.set("/announced", HttpRoute::with_body(std::string(1000, 'a')));
  server.set("/unannounced", HttpRoute::with_body(std::string(100'000, 'b')).without_length());
  HttpAgent agent = build_http_agent(20s);
  struct Case {
    const char* path;
    uint64_t cap;
    bool ok;
  } cases[] = {{"/announced", 1000, true}, {"/announced", 999, false}, {"/unannounced", 100'000, true},
               {"/unannounced", 99'999, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " cap " + std::to_string(c.cap));
    Result<HttpResponse> r = agent.get(server.url(c.path), c.cap);
    EXPECT_EQ(r.ok(), c.ok);
    if (!r.ok()) {
      EXPECT_EQ(r.error(), "response too large");
    }
  }
}

TEST(HttpAgent, FollowsUpToFiveRedirects) {
  TestHttpServer server;
  // Builds the chain /r0 to /r6, where each of the six redirects leads to the next number.
  // Starting at /r1 takes five hops and must arrive; starting at /r0 takes six and must fail.
  for (int i = 0; i < 6; ++i) {
    server.set("/r" + std::to_string(i), HttpRoute::redirect("/r" + std::to_string(i + 1)));
  }
  server.set("/r6", HttpRoute::with_body("end"));
  server.set("/see-other", HttpRoute::redirect(server.url("/r6"), 303));
  HttpAgent agent = build_http_agent(20s);
  Result<HttpResponse> r = agent.get(server.url("/r1"), 100);  // five hops
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->body, "end");
  // The head carries the address that finally answered, not the one asked for, with the relative
  // redirect targets resolved against the server's origin.
  EXPECT_EQ(r->head.url, server.url("/r6"));
  r = agent.get(server.url("/r0"), 100);  // six hops
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "too many redirects");
  r = agent.get(server.url("/see-other"), 100);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->body, "end");
}

// Every hop of a download passes the address policy before anything is fetched from it.
TEST(HttpAgent, AddressCheckOnEveryHop) {
  TestHttpServer server;
  // Names under .invalid never resolve. An agent that tried to connect first would report a failed
  // lookup, so the exact text "insecure download" shows that the check came before the connection.
  server.set("/to-plain-host", HttpRoute::redirect("http://example.invalid/new"));
  // The host is one the policy allows, so here it is the scheme alone that is refused.
  server.set("/to-ftp", HttpRoute::redirect("ftp://127.0.0.1/new"));
  server.set("/to-self", HttpRoute::redirect("http://localhost:" + std::to_string(server.port()) + "/file"));
  server.set("/file", HttpRoute::with_body("bytes"));
  HttpAgent agent = build_http_agent(20s);
  agent.set_address_check(check_download_address);
  Result<HttpResponse> r = agent.get(server.url("/to-plain-host"), 100);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "insecure download");
  r = agent.get(server.url("/to-ftp"), 100);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "insecure download");
  r = agent.get(server.url("/to-self"), 100);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r->body, "bytes");
  // Without a check the agent itself still refuses schemes other than http and https.
  EXPECT_FALSE(build_http_agent(20s).get(server.url("/to-ftp"), 100).ok());
}

TEST(DownloadPolicy, Table) {
  struct Case {
    const char* url;
    const char* error;  // empty: allowed
  } cases[] = {
      {"https://cdn.example/new", ""},
      {"http://127.0.0.1:8080/new", ""},
      {"http://localhost/new", ""},
      {"http://LOCALHOST/new", ""},  // the parsed host is lower-case
      {"http://[::1]/new", "insecure download"},
      {"http://example.com/new", "insecure download"},
      {"http://localhost.example/new", "insecure download"},
      {"http://127.0.0.2/new", "insecure download"},
      {"ftp://127.0.0.1/new", "insecure download"},
      {"file:///tmp/new", "insecure download"},
      {"not a url", "invalid URL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    Result<void> r = check_download_address(c.url);
    // A pass is turned into the empty string, so one comparison covers both the verdict and the
    // text.
    EXPECT_EQ(r.ok() ? std::string() : r.error(), c.error);
  }
}

// A server that stops sending must not hold a download without an overall limit forever.
TEST(HttpAgent, StalledTransferEnds) {
  TestHttpServer server;
  server.set("/stall", HttpRoute::with_body(std::string(100'000, 's')).stalling_after(2000));
  HttpAgent agent = build_http_agent(std::nullopt);
  agent.set_stall_limit(1024, 300ms);
  // The cap is far above the 100,000 bytes of the route and there is no overall limit, which
  // leaves the stall limit as the thing that ends this transfer.
  Result<HttpResponse> r = agent.get(server.url("/stall"), 1'000'000);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "transfer stalled");
}

// Keeps what get_streamed hands over: the head as one line of text, "head 200 300000" or "-" for
// an unknown length, and the chunks joined in body.
class RecordingSink : public HttpBodySink {
 public:
  Result<void> on_head(const HttpResponseHead& head) override {
    events.push_back("head " + std::to_string(head.status) + " " +
                     (head.content_length ? std::to_string(*head.content_length) : "-"));
    return {};
  }
  Result<void> on_chunk(std::string_view bytes) override {
    // Chunks leave no event once a head has been seen. The event list thus stays the same however
    // the body is cut up, and a chunk that comes too early still shows.
    if (events.empty()) events.push_back("chunk before head");
    largest = std::max(largest, bytes.size());
    body.append(bytes);
    // The chunk is already appended when the limit is compared, so body includes the bytes that
    // caused the failure.
    if (fail_after && body.size() >= fail_after) return make_error("disk full");
    return {};
  }
  std::vector<std::string> events;
  std::string body;
  std::size_t largest = 0;
  // 0 means the sink never fails; 1 makes it fail on the first chunk that has any bytes.
  std::size_t fail_after = 0;
};

TEST(HttpAgent, StreamsHeadThenChunks) {
  TestHttpServer server;
  std::string big;
  // The letters repeat every 26 bytes, which does not divide 65,536 (the remainder is 16), so two
  // full chunks in the wrong order would not compare equal.
  for (int i = 0; i < 300'000; ++i) big.push_back(static_cast<char>('a' + i % 26));
  server.set("/big", HttpRoute::with_body(big));
  server.set("/hop", HttpRoute::redirect("/big").with_headers({"X-Body: dropped"}));
  RecordingSink sink;
  Result<HttpResponseHead> head = build_http_agent(std::nullopt).get_streamed(server.url("/hop"), 1 << 20, sink);
  ASSERT_TRUE(head.ok()) << head.error();
  EXPECT_EQ(head->status, 200);
  ASSERT_EQ(sink.events, std::vector<std::string>{"head 200 300000"});  // the redirect's head is not handed on
  EXPECT_EQ(sink.body, big);
  // The progress bounds in the install tests rest on this chunk limit of 64 KiB.
  EXPECT_LE(sink.largest, 65'536u);
  // The sink's error ends the transfer and is the result.
  RecordingSink failing;
  failing.fail_after = 1;
  head = build_http_agent(std::nullopt).get_streamed(server.url("/big"), 1 << 20, failing);
  ASSERT_FALSE(head.ok());
  EXPECT_EQ(head.error(), "disk full");
}

}  // namespace
}  // namespace kv
