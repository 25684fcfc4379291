// One update check against the test's update server on 127.0.0.1.
#include <gtest/gtest.h>

#include <string>

#include "support/test_http_server.h"
#include "support/test_signer.h"
#include "update/update_check.h"

namespace kv {
namespace {

using testing::HttpRoute;
using testing::TestHttpServer;
using testing::TestSigner;

// The version in the path is only a part of the route's name. The comparison uses the version
// given to check_for_update, so the 0.1.7 case can use the same path.
constexpr char kPath[] = "/api/update/linux/x86_64/0.1.5";

std::string signed_body(const std::string& version) {
  return testing::release_json(
      TestSigner::release_key().signed_release(version, "https://example.com/new", "program", "notes"));
}

// The signature has the proper form but comes from another key and covers another text, so
// checking it gives "signature mismatch" rather than a format error.
std::string broken_body(const std::string& version) {
  Release r = TestSigner::release_key().signed_release(version, "https://example.com/new", "program");
  r.signature = TestSigner::other_key().sign("korvel-browser:" + version);
  return testing::release_json(r);
}

// The broken release of version 0.1.5 must give "none": the versions are compared first, and the
// signature counts only for a newer release. 204 and 404 both mean that there is no update, while
// 500 and 503 are errors.
TEST(UpdateCheck, Answers) {
  TestHttpServer server;
  struct Case {
    const char* name;
    HttpRoute route;
    std::string current;
    std::string expected;  // "release <version>", "none" or the error text
  } cases[] = {
      {"newer and signed", HttpRoute::with_body(signed_body("0.1.6")), "0.1.5", "release 0.1.6"},
      {"not newer, signature not checked", HttpRoute::with_body(broken_body("0.1.5")), "0.1.5", "none"},
      {"newer with a broken signature", HttpRoute::with_body(broken_body("0.2.0")), "0.1.5", "signature mismatch"},
      {"204", HttpRoute::with_body("").with_status(204), "0.1.5", "none"},
      {"404", HttpRoute::with_body("nothing here").with_status(404), "0.1.5", "none"},
      {"500", HttpRoute::with_body("").with_status(500), "0.1.5", "HTTP 500"},
      {"503", HttpRoute::with_body("").with_status(503), "0.1.5", "HTTP 503"},
      {"unreadable", HttpRoute::with_body(R"({"version":"0.1.6"})"), "0.1.5", "missing field `url`"},
      // After 0.1.7 was installed, a replayed 0.1.6 release is no update.
      {"older than the installed version", HttpRoute::with_body(signed_body("0.1.6")), "0.1.7", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the route of the case before, so one server serves the whole table.
    server.set(kPath, c.route);
    Result<std::optional<Release>> r = check_for_update(server.url(kPath), c.current);
    // Folds the three outcomes into one text: an error, a release, or success without a release.
    std::string got = !r.ok() ? r.error() : (r->has_value() ? "release " + (*r)->version : "none");
    EXPECT_EQ(got, c.expected);
  }
}

TEST(UpdateCheck, ReleaseMembersAndRequest) {
  TestHttpServer server;
  server.set(kPath, HttpRoute::with_body(signed_body("0.1.6")));
  Result<std::optional<Release>> r = check_for_update(server.url(kPath), "0.1.5");
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(r->has_value());
  EXPECT_EQ((*r)->notes, "notes");
  // The length of "program", the bytes that signed_body signs.
  EXPECT_EQ((*r)->size, 7u);
  EXPECT_EQ((*r)->url, "https://example.com/new");
  // A check asks for the manifest only; the program itself is not fetched.
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("user-agent"), "Korvel-Browser/0.1.5 (linux; x86_64)");
}

TEST(UpdateCheck, NoServer) {
  int port = 0;
  {
    TestHttpServer gone;
    // Keeps the number of a port whose server is gone by the time of the check.
    port = gone.port();
  }
  Result<std::optional<Release>> r = check_for_update("http://127.0.0.1:" + std::to_string(port) + kPath, "0.1.5");
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(r.error().empty());
}

}  // namespace
}  // namespace kv
