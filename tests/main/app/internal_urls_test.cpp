// The shared time and address helpers.
#include <gtest/gtest.h>

#include "main/app/internal_urls.h"
#include "main/app/unix_time.h"
#include "platform/fake/fake_system.h"

namespace kv {
namespace {

TEST(InternalUrls, HostWithoutWww) {
  struct Case {
    const char* url;
    const char* expect;
  };
  const Case cases[] = {
      {"https://www.www.example.com/a", "example.com"},  // every leading repeat goes
      {"https://WWW.Example.COM/", "example.com"},       // lower-cased by the parser first
      {"https://www/", "www"},                           // no dot: unchanged
      {"https://www.www./", ""},                         // only repeats
      {"http://192.168.0.1:8080/x", "192.168.0.1"},      // no port
      {"http://[::1]:81/", "[::1]"},
      {"file:///tmp/x", ""},
      {"about:blank", ""},
      {"example.com", ""},  // not an absolute address
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(host_without_www(c.url), c.expect);
  }
}

TEST(InternalUrls, PrefixTests) {
  EXPECT_EQ(newtab_page_url(), "https://korvel.localhost/newtab.html");
  EXPECT_TRUE(is_internal_origin_url("https://korvel.localhost"));
  EXPECT_TRUE(is_internal_origin_url("https://korvel.localhost.evil.test/")) << "a plain prefix test";
  // The text is compared as it stands, without parsing, so a scheme in capitals does not match.
  EXPECT_FALSE(is_internal_origin_url("HTTPS://korvel.localhost/"));
  EXPECT_TRUE(is_newtab_url("https://korvel.localhost/newtab.html#x"));
  EXPECT_TRUE(is_newtab_url("https://korvel.localhost/newtab.html?q=1"));
  EXPECT_FALSE(is_newtab_url("https://korvel.localhost/"));
}

// The clock is signed and the result is not: -5 converted directly would become a huge number, so
// times before 1970 give 0.
TEST(UnixTime, NeverNegative) {
  struct Case {
    int64_t clock;
    uint64_t expect;
  };
  const Case cases[] = {{-5, 0}, {0, 0}, {1, 1}, {1700000000, 1700000000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.clock);
    platform::fake::FakeSystem system;
    system.now = c.clock;
    EXPECT_EQ(unix_time_seconds(system), c.expect);
  }
}

}  // namespace
}  // namespace kv
