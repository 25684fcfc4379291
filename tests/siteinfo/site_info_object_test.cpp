// The site-information object the page receives for the address it asks about: the answers
// decided by the address alone, the port the probe uses, and a full answer from a local server.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "served_certificate.h"
#include "siteinfo/site_info.h"

namespace kv::testing {
namespace {

using nlohmann::json;
using siteinfo::ProbeOptions;
using siteinfo::site_info_object;
using siteinfo::SocketAddress;

// A resolver that records the port asked for and answers with an error, so no connection is made.
ProbeOptions recording_port(std::vector<uint16_t>& ports) {
  ProbeOptions options;
  options.resolve = [&ports](const std::string&, uint16_t port) -> Result<std::vector<SocketAddress>> {
    ports.push_back(port);
    return make_error("resolution refused by the test");
  };
  return options;
}

TEST(SiteInfoObject, AnswersDecidedByTheAddress) {
  struct Case {
    const char* url;
    json expected;
  };
  const Case cases[] = {
      {"not a url", {{"error", "relative URL without a base"}, {"url", "not a url"}}},
      {"", {{"error", "relative URL without a base"}, {"url", ""}}},
      {"https://exa mple.test/", {{"error", "invalid host"}, {"url", "https://exa mple.test/"}}},
      // Not https: no connection, only the host.
      {"http://a.example/", {{"host", "a.example"}, {"url", "http://a.example/"}}},
      {"HTTP://WWW.A.Example:8080/x", {{"host", "www.a.example"}, {"url", "HTTP://WWW.A.Example:8080/x"}}},
      {"about:blank", {{"host", ""}, {"url", "about:blank"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::vector<uint16_t> ports;
    EXPECT_EQ(site_info_object(c.url, recording_port(ports)), c.expected);
    EXPECT_TRUE(ports.empty());
  }
}

TEST(SiteInfoObject, PortIsTheExplicitOneElse443) {
  struct Case {
    const char* url;
    uint16_t port;
    const char* host;
  };
  const Case cases[] = {
      {"https://example.test/", 443, "example.test"},
      {"https://example.test:8443/", 8443, "example.test"},
      {"https://example.test:443/", 443, "example.test"},
      {"https://B\xC3\xBC" "cher.Example/", 443, "xn--bcher-kva.example"},  // the ASCII form of the name
      // Regression: an IPv6 host was refused as "invalid dns name" before any connection.
      {"https://[::1]/", 443, "[::1]"},
      {"https://[::1]:8443/x", 8443, "[::1]"},
      {"https://127.0.0.1:8443/", 8443, "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    std::vector<uint16_t> ports;
    const json answer = site_info_object(c.url, recording_port(ports));
    EXPECT_EQ(ports, std::vector<uint16_t>{c.port});
    EXPECT_EQ(answer, (json{{"error", "resolution refused by the test"}, {"host", c.host}, {"url", c.url}}));
  }
}

TEST(SiteInfoObject, FullAnswerFromALocalServer) {
  if (!openssl_tool_available()) GTEST_SKIP() << "the openssl tool is not installed";
  TestRoot root;
  Key key = make_key();
  CertSpec spec;
  spec.subject = {{NID_commonName, "127.0.0.1"}, {NID_organizationName, "Korvel Test Org"}};
  spec.dns_names = {"localhost"};
  spec.ip_names = {"127.0.0.1"};
  Cert leaf = make_certificate(spec, key.get(), root.certificate.get(), root.key.get());
  ServedCertificate served(leaf.get(), key.get(), {root.certificate.get()});
  ASSERT_NE(served.port(), 0);
  ProbeOptions options;
  options.anchors = root.store;

  const std::string url = "https://127.0.0.1:" + std::to_string(served.port()) + "/page?q=1#top";
  const json answer = site_info_object(url, options);
  // Every member, keys in byte order as the page receives them.
  std::vector<std::string> keys;
  for (const auto& [key_name, value] : answer.items()) keys.push_back(key_name);
  EXPECT_EQ(keys, (std::vector<std::string>{"chain", "cipher", "fingerprint", "host", "issuer", "issuerOrg",
                                            "notAfter", "notBefore", "problem", "protocol", "sans", "subject",
                                            "subjectOrg", "url", "valid"}));
  EXPECT_EQ(answer["valid"], true);
  EXPECT_EQ(answer["problem"], nullptr);
  EXPECT_EQ(answer["host"], "127.0.0.1");
  EXPECT_EQ(answer["url"], url);
  EXPECT_EQ(answer["subject"], "127.0.0.1");
  EXPECT_EQ(answer["subjectOrg"], "Korvel Test Org");
  EXPECT_EQ(answer["issuer"], "Korvel Test Root");
  EXPECT_EQ(answer["issuerOrg"], "Korvel Tests");
  EXPECT_EQ(answer["sans"], json::array({"localhost"}));
  EXPECT_EQ(answer["chain"], 2);
  EXPECT_EQ(answer["protocol"], "TLS 1.3");
  EXPECT_TRUE(answer["notBefore"].is_number_integer());
  EXPECT_LT(answer["notBefore"].get<int64_t>(), answer["notAfter"].get<int64_t>());
  EXPECT_EQ(answer["fingerprint"].get<std::string>().size(), 95u);
  EXPECT_TRUE(answer["cipher"].get<std::string>().starts_with("TLS_"));
}

// Regression: "https://[::1]:port/" answered "invalid dns name"; an address host is dialled as an
// address and checked against the certificate's IP names, for IPv6 as for IPv4.
TEST(SiteInfoObject, AddressHostsAreProbedAndCheckedAsAddresses) {
  if (!openssl_tool_available()) GTEST_SKIP() << "the openssl tool is not installed";
  struct Case {
    const char* accept;  // where s_server listens
    const char* host;    // the URL's host
    std::vector<std::string> ip_names;
    std::vector<std::string> dns_names;
    bool valid;
    const char* problem;
  };
  const Case cases[] = {
      {"[::1]:0", "[::1]", {"::1"}, {}, true, nullptr},
      {"[::1]:0", "[::1]", {"127.0.0.1"}, {}, false, "IP address mismatch"},
      {"[::1]:0", "[::1]", {}, {"::1"}, false, "IP address mismatch"},  // a DNS name of its text is no match
      {"127.0.0.1:0", "127.0.0.1", {"127.0.0.1"}, {}, true, nullptr},
      {"127.0.0.1:0", "127.0.0.1", {"::1"}, {}, false, "IP address mismatch"},
  };
  TestRoot root;
  Key key = make_key();
  ProbeOptions options;
  options.anchors = root.store;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.accept) + " " + (c.ip_names.empty() ? c.dns_names[0] : c.ip_names[0]));
    CertSpec spec;
    spec.subject = {{NID_commonName, "loopback"}};
    spec.ip_names = c.ip_names;
    spec.dns_names = c.dns_names;
    Cert leaf = make_certificate(spec, key.get(), root.certificate.get(), root.key.get());
    ServedCertificate served(leaf.get(), key.get(), {}, {}, c.accept);
    ASSERT_NE(served.port(), 0);
    const std::string url = "https://" + std::string(c.host) + ":" + std::to_string(served.port()) + "/";
    const json answer = site_info_object(url, options);
    EXPECT_FALSE(answer.contains("error")) << answer.dump();
    EXPECT_EQ(answer["host"], c.host);
    EXPECT_EQ(answer["valid"], c.valid);
    EXPECT_EQ(answer["problem"], c.problem ? json(c.problem) : json(nullptr));
    EXPECT_EQ(answer["subject"], "loopback");
  }
}

TEST(SiteInfoThread, HandsTheObjectToTheSinkOnce) {
  std::vector<json> received;
  siteinfo::site_info_thread(
      [&](json object) {
        received.push_back(std::move(object));
        return false;  // the loop is gone: the worker just ends
      },
      "http://a.example/");
  EXPECT_EQ(received, (std::vector<json>{{{"host", "a.example"}, {"url", "http://a.example/"}}}));
}

}  // namespace
}  // namespace kv::testing
