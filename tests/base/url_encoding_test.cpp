// Percent-encoding helpers and file addresses of local paths.
#include <gtest/gtest.h>

#include "base/url/url.h"

namespace {

using kv::url::EncodeSet;

TEST(UrlEncoding, EachSetEncodesItsOwnBytes) {
  // One input holding every printable ASCII character that some set encodes, plus a control and UTF-8.
  const std::string all = "\x01 \"#$%&'()+,/:;<=>?@[\\]^`{|}~\xc3\xa9";
  struct Case {
    EncodeSet set;
    const char* expected;
  };
  const Case cases[] = {
      {EncodeSet::kC0Control, "%01 \"#$%&'()+,/:;<=>?@[\\]^`{|}~%C3%A9"},
      {EncodeSet::kFragment, "%01%20%22#$%&'()+,/:;%3C=%3E?@[\\]^%60{|}~%C3%A9"},
      {EncodeSet::kQuery, "%01%20%22%23$%&'()+,/:;%3C=%3E?@[\\]^`{|}~%C3%A9"},
      {EncodeSet::kSpecialQuery, "%01%20%22%23$%&%27()+,/:;%3C=%3E?@[\\]^`{|}~%C3%A9"},
      {EncodeSet::kPath, "%01%20%22%23$%&'()+,/:;%3C=%3E%3F@[\\]%5E%60%7B|%7D~%C3%A9"},
      {EncodeSet::kUserinfo, "%01%20%22%23$%&'()+,%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D~%C3%A9"},
      {EncodeSet::kComponent,
       "%01%20%22%23%24%25%26'()%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D~%C3%A9"},
      {EncodeSet::kForm,
       "%01%20%22%23%24%25%26%27%28%29%2B%2C%2F%3A%3B%3C%3D%3E%3F%40%5B%5C%5D%5E%60%7B%7C%7D%7E%C3%A9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.set));
    EXPECT_EQ(kv::url::percent_encode(all, c.set), c.expected);
  }
  EXPECT_EQ(kv::url::percent_encode("AZaz09-._", EncodeSet::kForm), "AZaz09-._");
}

TEST(UrlEncoding, EncodeUriComponentKeepsOnlyItsUnreservedSet) {
  EXPECT_EQ(kv::url::encode_uri_component("a-Z_0.!~*'()"), "a-Z_0.!~*'()");
  EXPECT_EQ(kv::url::encode_uri_component("a b&c=d/e?f#g%h+i"), "a%20b%26c%3Dd%2Fe%3Ff%23g%25h%2Bi");
  EXPECT_EQ(kv::url::encode_uri_component("\xe2\x82\xac"), "%E2%82%AC");
  EXPECT_EQ(kv::url::encode_uri_component(std::string("\0", 1)), "%00");
}

TEST(UrlEncoding, PercentDecodeLeavesMalformedEscapes) {
  struct Case {
    const char* input;
    std::string expected;
  };
  const Case cases[] = {
      {"a%20b", "a b"},       {"%41%62%5a%5A", "AbZZ"}, {"%zz", "%zz"},          {"%4", "%4"},
      {"100%", "100%"},       {"%%41", "%A"},           {"%C3%A9", "\xc3\xa9"},  {"%00x", std::string("\0x", 2)},
      {"%ff", "\xff"},  // bytes, not text: no UTF-8 check
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(kv::url::percent_decode(c.input), c.expected);
  }
}

// A file address must parse back to itself and decode to exactly the path it came from.
TEST(UrlEncoding, FileUrlFromPath) {
  struct Case {
    std::string path;
    const char* url;
  };
  const Case cases[] = {
      {"/", "file:///"},
      {"/tmp/report.pdf", "file:///tmp/report.pdf"},
      {"/home/u/My Files/a b.txt", "file:///home/u/My%20Files/a%20b.txt"},
      {"/srv/100%/x", "file:///srv/100%25/x"},           // a literal percent sign is no escape
      {"/d/a#b?c", "file:///d/a%23b%3Fc"},                // would start a fragment or query
      {"/d/back\\slash", "file:///d/back%5Cslash"},       // would separate segments
      {"/C|/x", "file:///C%7C/x"},                        // would become a drive letter
      {"/d/\xc3\xbc.txt", "file:///d/%C3%BC.txt"},
      {"/d/\xff\xfe", "file:///d/%FF%FE"},                // names need not be UTF-8
      {"/d/a;b=c@d,e&f+g$h!i'j(k)~", "file:///d/a;b=c@d,e&f+g$h!i'j(k)~"},
      {"/d/{x}^`<\">", "file:///d/%7Bx%7D%5E%60%3C%22%3E"},
      {std::string("/d/tab\tnl\n", 10), "file:///d/tab%09nl%0A"},
      {"/dir/", "file:///dir/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::string url = kv::url::file_url_from_path(c.path);
    EXPECT_EQ(url, c.url);
    auto parsed = kv::url::parse(url);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->href(), url);
    EXPECT_EQ(parsed->hostname(), "");
    EXPECT_EQ(kv::url::percent_decode(parsed->pathname()), c.path);
  }
}

}  // namespace
