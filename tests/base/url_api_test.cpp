// The Url value's accessors beyond the conformance suite: presence of empty components, ports in
// effect, origins, and how bytes that are not UTF-8 are read.
#include <gtest/gtest.h>

#include "base/url/url.h"

namespace {

using kv::url::parse;

TEST(UrlApi, ComponentsOfAFullAddress) {
  auto url = parse("HTTPS://us%65r:p%40ss@EXAMPLE.com:8443/a/./b/../c?q=1&r=%zz#frag ment");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "https://us%65r:p%40ss@example.com:8443/a/c?q=1&r=%zz#frag%20ment");
  EXPECT_EQ(url->scheme(), "https");
  EXPECT_EQ(url->protocol(), "https:");
  EXPECT_EQ(url->username(), "us%65r");  // escapes are kept, never decoded
  EXPECT_EQ(url->password(), "p%40ss");
  EXPECT_EQ(url->host(), "example.com:8443");
  EXPECT_EQ(url->hostname(), "example.com");
  EXPECT_EQ(url->port(), "8443");
  EXPECT_EQ(url->port_number(), 8443);
  EXPECT_EQ(url->pathname(), "/a/c");
  EXPECT_EQ(url->search(), "?q=1&r=%zz");
  EXPECT_EQ(url->hash(), "#frag%20ment");
  EXPECT_EQ(url->origin(), "https://example.com:8443");
  EXPECT_EQ(url->href_without_fragment(), "https://us%65r:p%40ss@example.com:8443/a/c?q=1&r=%zz");
  EXPECT_TRUE(url->is_special());
  EXPECT_FALSE(url->has_opaque_path());
}

// search() and hash() cannot tell "x?" from "x"; has_query() and has_fragment() can.
TEST(UrlApi, EmptyQueryAndFragmentAreStillPresent) {
  struct Case {
    const char* input;
    bool query;
    bool fragment;
    const char* search;
    const char* hash;
    const char* without_fragment;
  };
  const Case cases[] = {
      {"http://h/p", false, false, "", "", "http://h/p"},
      {"http://h/p?", true, false, "", "", "http://h/p?"},
      {"http://h/p#", false, true, "", "", "http://h/p"},
      {"http://h/p?#", true, true, "", "", "http://h/p?"},
      {"http://h/p#a?b", false, true, "", "#a?b", "http://h/p"},  // "?" inside the fragment is no query
      {"mailto:x@y?", true, false, "", "", "mailto:x@y?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto url = parse(c.input);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->has_query(), c.query);
    EXPECT_EQ(url->has_fragment(), c.fragment);
    EXPECT_EQ(url->search(), c.search);
    EXPECT_EQ(url->hash(), c.hash);
    EXPECT_EQ(url->href_without_fragment(), c.without_fragment);
  }
}

TEST(UrlApi, PortsInEffect) {
  struct Case {
    const char* input;
    std::optional<uint16_t> explicit_port;
    std::optional<uint16_t> effective;
  };
  const Case cases[] = {
      {"http://h/", std::nullopt, 80},       {"http://h:80/", std::nullopt, 80},  // default is dropped
      {"https://h:0080/", 80, 80},           {"https://h:443/", std::nullopt, 443},
      {"ws://h:443/", 443, 443},             {"wss://h/", std::nullopt, 443},
      {"ftp://h/", std::nullopt, 21},        {"file:///x", std::nullopt, std::nullopt},
      {"sc://h:80/", 80, 80},                {"sc://h/", std::nullopt, std::nullopt},
      {"http://h:65535/", 65535, 65535},     {"http://h:00000000000000000081/", 81, 81},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto url = parse(c.input);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->port_number(), c.explicit_port);
    EXPECT_EQ(url->effective_port(), c.effective);
  }
  EXPECT_FALSE(parse("http://h:65536/"));
  EXPECT_FALSE(parse("http://h:99999999999999999999/"));  // must not wrap around
  EXPECT_FALSE(parse("http://h:8a/"));
}

TEST(UrlApi, HostPresence) {
  struct Case {
    const char* input;
    bool has_host;
    const char* hostname;
  };
  const Case cases[] = {
      {"file:///etc/passwd", true, ""}, {"file://localhost/etc", true, ""}, {"sc://h/x", true, "h"},
      {"sc:///x", true, ""},            {"sc:/x", false, ""},               {"mailto:a@b", false, ""},
      {"http://[::1]:8080/", true, "[::1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto url = parse(c.input);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->has_host(), c.has_host);
    EXPECT_EQ(url->hostname(), c.hostname);
  }
}

TEST(UrlApi, Origins) {
  struct Case {
    const char* input;
    const char* origin;
  };
  const Case cases[] = {
      {"https://a.example:443/x", "https://a.example"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"ws://h:81/", "ws://h:81"},
      {"blob:https://a.example/uuid", "https://a.example"},
      {"blob:ftp://a.example/uuid", "null"},  // only http(s) creators lend their origin
      {"file:///tmp/x", "null"},
      {"data:text/html,hi", "null"},
      {"about:blank", "null"},
      {"https://korvel.localhost/settings", "https://korvel.localhost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto url = parse(c.input);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->origin(), c.origin);
  }
}

TEST(UrlApi, RelativeReferencesAgainstABase) {
  auto base = parse("https://example.com/dir/page.html?x=1#top");
  ASSERT_TRUE(base);
  struct Case {
    const char* input;
    const char* href;
  };
  const Case cases[] = {
      {"", "https://example.com/dir/page.html?x=1"},
      {"#f", "https://example.com/dir/page.html?x=1#f"},
      {"?y", "https://example.com/dir/page.html?y"},
      {"other", "https://example.com/dir/other"},
      {"../../../up", "https://example.com/up"},
      {"/abs", "https://example.com/abs"},
      {"//cdn.example/x", "https://cdn.example/x"},
      {"\\\\cdn.example\\x", "https://cdn.example/x"},
      {"http:rel", "http://rel/"},  // a different special scheme is never relative
      {"https:rel", "https://example.com/dir/rel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto url = parse(c.input, &*base);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), c.href);
  }
  auto opaque = parse("mailto:x@y");
  ASSERT_TRUE(opaque);
  EXPECT_FALSE(parse("z", &*opaque));  // nothing resolves against an opaque path but a fragment
  EXPECT_EQ(parse("#f", &*opaque)->href(), "mailto:x@y#f");
}

// Path segments: dot segments in every spelling, backslashes, and plain runs mixed with segments that
// need encoding or dot handling (the parser copies plain runs in one go).
TEST(UrlApi, PathSegments) {
  struct Case {
    const char* input;
    const char* pathname;
  };
  const Case cases[] = {
      {"https://h/a/b/c", "/a/b/c"},
      {"https://h/a/b/", "/a/b/"},
      {"https://h", "/"},
      {"https://h?q", "/"},
      {"https://h/a//b", "/a//b"},
      {"https://h/a/./b", "/a/b"},
      {"https://h/a/../b", "/b"},
      {"https://h/a/b/..", "/a/"},
      {"https://h/a/b/.", "/a/b/"},
      {"https://h/a/%2e%2E/b", "/b"},
      {"https://h/a/.%2e/b", "/b"},
      {"https://h/a/%2e/b", "/a/b"},
      {"https://h/../../x", "/x"},
      {"https://h/a/.hidden/..x/x..", "/a/.hidden/..x/x.."},  // dots inside names are plain
      {"https://h/a/%41b/c", "/a/%41b/c"},                    // escapes are kept as written
      {"https://h/a b/c\"d/e<f>", "/a%20b/c%22d/e%3Cf%3E"},
      {"https://h/x/a\\b/..\\c", "/x/a/c"},                // backslash separates in special schemes
      {"sc://h/x/a\\b/..\\c", "/x/a\\b/..\\c"},         // ... and is a plain byte elsewhere
      {"sc://h/a/../b", "/b"},
      {"https://h/a/b?c/../d", "/a/b"},
      {"https://h/a/b#c/../d", "/a/b"},
      {"https://h/\xc3\xa9/x", "/%C3%A9/x"},
      {"https://h/a/b/c/..%2f..", "/a/b/c/..%2f.."},           // an encoded slash is no separator
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    auto url = parse(c.input);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->pathname(), c.pathname);
  }
}

// Bytes that are not UTF-8 read as U+FFFD, as text decoding does, so the result is always valid UTF-8.
TEST(UrlApi, InvalidUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string input;
    const char* href;
  };
  const Case cases[] = {
      {"http://h/\xff", "http://h/%EF%BF%BD"},
      {"http://h/a\xc3", "http://h/a%EF%BF%BD"},             // truncated sequence
      {"http://h/\xe0\x80\xaf", "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},  // overlong form
      {"http://h/\xed\xa0\x80", "http://h/%EF%BF%BD%EF%BF%BD%EF%BF%BD"},  // encoded surrogate
      {"http://h/?\xf0\x9f\x98", "http://h/?%EF%BF%BD"},
      {"http://h/#\xc3\xa9", "http://h/#%C3%A9"},            // valid text is untouched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.href);
    auto url = parse(c.input);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), c.href);
  }
  EXPECT_FALSE(parse("http://\xff/"));  // U+FFFD is no valid domain character
}

// Records that hold a Url before any address is known must be safe to read.
TEST(UrlApi, DefaultConstructedIsEmpty) {
  const kv::url::Url url;
  EXPECT_EQ(url.href(), "");
  EXPECT_EQ(url.scheme(), "");
  EXPECT_EQ(url.host(), "");
  EXPECT_EQ(url.pathname(), "");
  EXPECT_EQ(url.search(), "");
  EXPECT_EQ(url.hash(), "");
  EXPECT_EQ(url.origin(), "null");
  EXPECT_FALSE(url.has_host());
  EXPECT_FALSE(url.port_number());
}

TEST(UrlApi, EqualityComparesSerialisations) {
  EXPECT_EQ(*parse("HTTP://EXAMPLE.COM:80"), *parse("http://example.com/"));
  EXPECT_FALSE(*parse("http://example.com/a") == *parse("http://example.com/a#"));
}

}  // namespace

// Failures carry a reason a user can read (the site panel shows it for an address that does not
// parse); a parse that succeeds gives the same address as parse().
TEST(UrlApi, FailureReasons) {
  struct Case {
    const char* input;
    const char* reason;
  };
  const Case cases[] = {
      {"not a url", "relative URL without a base"},
      {"", "relative URL without a base"},
      {"https://", "empty host"},
      {"https://user@/x", "empty host"},
      {"https://:443/", "empty host"},
      {"https://exa mple.test/", "invalid host"},
      {"https://1.2.3.256/", "invalid host"},
      {"https://[::1/", "invalid IPv6 address"},
      {"https://[1:2:3]/", "invalid IPv6 address"},
      {"https://a.test:65536/", "invalid port number"},
      {"https://a.test:8x/", "invalid port number"},
      {"file://exa mple/x", "invalid host"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const auto url = kv::url::parse_with_reason(c.input);
    ASSERT_FALSE(url.ok());
    EXPECT_EQ(url.error(), c.reason);
    EXPECT_FALSE(parse(c.input).has_value());
  }
  const auto url = kv::url::parse_with_reason("HTTPS://A.test:8443/x");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url->href(), parse("HTTPS://A.test:8443/x")->href());
}
