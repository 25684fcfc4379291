// Host parsing: every IPv4 number form, IPv6 compression and embedded IPv4, opaque hosts, and the
// domain conversions through IDNA.
#include <gtest/gtest.h>

#include "base/url/url.h"

namespace {

struct HostCase {
  const char* input;
  const char* hostname;  // nullptr: the address fails to parse
};

void expect_hostnames(const HostCase* begin, const HostCase* end) {
  for (const HostCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->input);
    auto url = kv::url::parse(c->input);
    if (c->hostname == nullptr) {
      EXPECT_FALSE(url) << url->href();
    } else {
      ASSERT_TRUE(url);
      EXPECT_EQ(url->hostname(), c->hostname);
    }
  }
}

TEST(UrlHost, Ipv4NumberForms) {
  const HostCase cases[] = {
      {"http://192.168.0.1/", "192.168.0.1"},
      {"http://0300.0250.0.01/", "192.168.0.1"},  // octal parts
      {"http://0xc0.0xA8.0x0.0x1/", "192.168.0.1"},  // hex parts, either case
      {"http://192.168.1/", "192.168.0.1"},        // last part fills two bytes
      {"http://192.11010049/", "192.168.0.1"},     // ... or three
      {"http://3232235521/", "192.168.0.1"},       // one number is the whole address
      {"http://0xc0a80001/", "192.168.0.1"},
      {"http://0x/", "0.0.0.0"},                   // an empty hex number is zero
      {"http://1.2.3.4./", "1.2.3.4"},             // one trailing dot is allowed
      {"http://4294967295/", "255.255.255.255"},
      {"http://4294967296/", nullptr},             // beyond 32 bits
      {"http://256.0.0.1/", nullptr},              // only the last part may exceed 255
      {"http://1.2.3.4.5/", nullptr},              // more than four parts
      {"http://1.2.3.09/", nullptr},               // 9 is no octal digit
      {"http://1.2.3.4../", "1.2.3.4.."},         // an empty last label: a domain, not IPv4
      {"http://1.2.3.0x100000000000000000000000000/", nullptr},  // huge numbers do not wrap
      {"http://example.1a/", "example.1a"},        // not a number: a domain
      {"http://1.2.3.a4/", "1.2.3.a4"},
      {"sc://1.2.3/", "1.2.3"},                    // opaque hosts are never IPv4
  };
  expect_hostnames(std::begin(cases), std::end(cases));
}

TEST(UrlHost, Ipv6ParsingAndSerialisation) {
  const HostCase cases[] = {
      {"http://[0:0:0:0:0:0:0:1]/", "[::1]"},
      {"http://[2001:DB8:0:0:1:0:0:1]/", "[2001:db8::1:0:0:1]"},  // the first longest zero run
      {"http://[2001:db8:0:0:0:1:0:0]/", "[2001:db8::1:0:0]"},
      {"http://[1:0:1:0:1:0:1:0]/", "[1:0:1:0:1:0:1:0]"},        // single zeros are not compressed
      {"http://[::]/", "[::]"},
      {"http://[1::]/", "[1::]"},
      {"http://[::ffff:192.168.0.1]/", "[::ffff:c0a8:1]"},       // embedded IPv4
      {"http://[0:0:0:0:0:ffff:1.2.3.4]/", "[::ffff:102:304]"},
      {"http://[00001::]/", nullptr},                           // five hex digits
      {"http://[1:2:3:4:5:6:7:8:9]/", nullptr},
      {"http://[1::2::3]/", nullptr},                           // two compressions
      {"http://[1:2:3:4:5:6:7]/", nullptr},                     // too few pieces
      {"http://[::1.2.3]/", nullptr},
      {"http://[::1.2.3.04]/", nullptr},                        // no leading zeros in IPv4 here
      {"http://[::1.2.3.256]/", nullptr},
      {"http://[1:2:3:4:5:6:7:1.2.3.4]/", nullptr},             // IPv4 needs two free pieces
      {"http://[::1/", nullptr},
      {"sc://[::1]/", "[::1]"},                                 // IPv6 in any scheme
  };
  expect_hostnames(std::begin(cases), std::end(cases));
}

TEST(UrlHost, OpaqueHostsOfOtherSchemes) {
  const HostCase cases[] = {
      {"sc://Ex%41mple/", "Ex%41mple"},  // neither lower-cased nor decoded
      {"sc://h\xc3\xa9/", "h%C3%A9"},
      {"sc://a b/", nullptr},
      {"sc://a<b/", nullptr},
      {"sc://a^b/", nullptr},
      {"sc://a%b/", "a%b"},
  };
  expect_hostnames(std::begin(cases), std::end(cases));
}

TEST(UrlHost, DomainsThroughIdna) {
  const HostCase cases[] = {
      {"http://B\xc3\xbc" "cher.example/", "xn--bcher-kva.example"},
      {"http://fa\xc3\x9f.de/", "xn--fa-hia.de"},  // non-transitional: ß is kept
      {"http://\xef\xbd\x85\xef\xbd\x98.com/", "ex.com"},  // full-width letters map to ASCII
      {"http://a\xe3\x80\x82" "b/", "a.b"},         // an ideographic full stop separates labels
      {"http://%E2%82%AC.example/", "xn--lzg.example"},  // escapes are decoded first
      {"http://a\xc2\xad" "b/", "ab"},             // soft hyphen maps to nothing
      {"http://\xc2\xad/", nullptr},               // ... leaving an empty host
      {"http://a\xe2\x80\x8d" "b/", nullptr},      // a joiner outside its context
      {"http://\xd7\x90" "1/", "xn--1-zhc"},       // a right-to-left label ending in a digit is fine,
      {"http://a\xd7\x90/", nullptr},              // mixing directions is not
      {"http://ex%20ample/", nullptr},             // forbidden code point after decoding
      {"http://ex%25ample/", nullptr},
      {"http://EXAMPLE.com/", "example.com"},
      {"http://a..b/", "a..b"},                    // empty labels are allowed
      {"http://-x-.example/", "-x-.example"},      // no hyphen checks
  };
  expect_hostnames(std::begin(cases), std::end(cases));
}

TEST(UrlHost, DomainConversionFunctions) {
  EXPECT_EQ(kv::url::domain_to_ascii("M\xc3\xbcnchen.de"), "xn--mnchen-3ya.de");
  EXPECT_EQ(kv::url::domain_to_ascii("xn--mnchen-3ya.DE"), "xn--mnchen-3ya.de");
  EXPECT_EQ(kv::url::domain_to_ascii("a b"), std::nullopt);
  EXPECT_EQ(kv::url::domain_to_ascii(""), std::nullopt);
  EXPECT_EQ(kv::url::domain_to_unicode("xn--mnchen-3ya.de"), "m\xc3\xbcnchen.de");
  EXPECT_EQ(kv::url::domain_to_unicode("example.com"), "example.com");
  EXPECT_EQ(kv::url::domain_to_unicode("xn--zz-"), "xn--zz-");  // undecodable: shown as given
}

}  // namespace
