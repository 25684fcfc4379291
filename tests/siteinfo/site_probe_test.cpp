// The certificate probe against `openssl s_server` on 127.0.0.1: the verdict of the standard
// check under a test root (host names included), the facts of the certificate compared with
// what the openssl tool prints, and chains.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "served_certificate.h"
#include "siteinfo/site_certificate_info.h"

namespace kv::testing {
namespace {

using siteinfo::fetch_site_certificate_info;
using siteinfo::ProbeOptions;
using siteinfo::SiteCertificateInfo;

// Starts a local TLS server with a certificate made for each case, probes it, and checks the
// verdict and the facts that come back. The fixture holds a test root and a key: certificates are
// signed by the root, the server presents them, and the probe verifies them against the root's
// store when given the options from under_root. Expected facts come either from the specification
// the certificate was built from or from the openssl tool reading the same file. Every test is
// skipped when that tool cannot be run.
class SiteProbe : public ::testing::Test {
 public:
  void SetUp() override {
    if (!openssl_tool_available()) GTEST_SKIP() << "the openssl tool is not installed";
  }
  ProbeOptions under_root() const {
    ProbeOptions options;
    options.anchors = root_.store;
    return options;
  }
  // Probes `host` on the served port; fails the test when the probe itself fails.
  SiteCertificateInfo probe(const ServedCertificate& served, const std::string& host, const ProbeOptions& options) {
    // Non-fatal checks are used because the fatal gtest ones cannot appear in a function that
    // returns a value. After a failure the caller gets a default-constructed result and carries on
    // with its own checks.
    EXPECT_NE(served.port(), 0) << "s_server did not start";
    auto info = fetch_site_certificate_info(host, served.port(), options);
    EXPECT_TRUE(info.ok()) << info.error();
    return info.ok() ? *info : SiteCertificateInfo{};
  }

  TestRoot root_;
  Key key_ = make_key();
};

// Unix seconds of the openssl tool's "notBefore=2026-12-19 03:30:00Z" lines.
int64_t tool_time(const std::string& output, const std::string& field) {
  // The value starts just past the equals sign: for "notBefore", nine characters and the sign, so
  // ten after the match.
  const size_t at = output.find(field + "=");
  if (at == std::string::npos) return -1;
  std::tm parts{};
  // All six numbers must be read, or the result is -1; the trailing "Z" is left unread.
  if (std::sscanf(output.c_str() + at + field.size() + 1, "%d-%d-%d %d:%d:%d", &parts.tm_year, &parts.tm_mon,
                  &parts.tm_mday, &parts.tm_hour, &parts.tm_min, &parts.tm_sec) != 6) {
    return -1;
  }
  // std::tm counts years from 1900 and months from 0, so 2026-12 becomes 126 and 11. timegm then
  // reads the parts as UTC, whatever the machine's time zone.
  parts.tm_year -= 1900;
  parts.tm_mon -= 1;
  return static_cast<int64_t>(timegm(&parts));
}

// The first word of the tool's line, e.g. the standard name of `openssl ciphers -stdname`.
std::string first_word(const std::string& text) { return text.substr(0, text.find_first_of(" \n")); }

TEST_F(SiteProbe, VerdictOfTheStandardCheck) {
  struct Case {
    const char* why;
    std::function<Cert(SiteProbe&)> make;
    std::string host;
    bool valid;
    const char* problem;  // nullptr when valid
  };
  // Wraps a change to the default specification into a factory that runs later, inside the loop.
  // The change is applied after the defaults, so a case can replace or clear the "localhost" name.
  // It is captured by value because the factory outlives this call.
  const auto leaf_with = [](std::function<void(CertSpec&)> change) {
    return [change](SiteProbe& t) {
      CertSpec spec;
      spec.subject = {{NID_commonName, "localhost"}};
      spec.dns_names = {"localhost"};
      change(spec);
      return make_certificate(spec, t.key_.get(), t.root_.certificate.get(), t.root_.key.get());
    };
  };
  // The problem texts are OpenSSL's own verification messages, compared word for word.
  const Case cases[] = {
      {"a certificate for the name under the anchor", leaf_with([](CertSpec&) {}), "localhost", true, nullptr},
      {"valid under the anchor but for another name: the chain alone would pass",
       leaf_with([](CertSpec& s) { s.dns_names = {"other.test"}; }), "localhost", false, "hostname mismatch"},
      {"the common name never stands in for the alternative names",
       leaf_with([](CertSpec& s) { s.dns_names.clear(); }), "localhost", false, "hostname mismatch"},
      {"a partial wildcard does not match", leaf_with([](CertSpec& s) { s.dns_names = {"local*"}; }), "localhost",
       false, "hostname mismatch"},
      {"expired", leaf_with([](CertSpec& s) { s.not_before_offset = -7200, s.not_after_offset = -60; }), "localhost",
       false, "certificate has expired"},
      {"not yet valid", leaf_with([](CertSpec& s) { s.not_before_offset = 3600; }), "localhost", false,
       "certificate is not yet valid"},
      {"an IP address host matches an IP alternative name",
       leaf_with([](CertSpec& s) { s.dns_names.clear(), s.ip_names = {"127.0.0.1"}; }), "127.0.0.1", true, nullptr},
      {"an IP address host does not match a DNS name of its text",
       leaf_with([](CertSpec& s) { s.dns_names = {"127.0.0.1"}; }), "127.0.0.1", false, "IP address mismatch"},
      {"another IP address", leaf_with([](CertSpec& s) { s.ip_names = {"127.0.0.2"}; }), "127.0.0.1", false,
       "IP address mismatch"},
      {"self-signed",
       [](SiteProbe& t) {
         CertSpec spec;
         spec.subject = {{NID_commonName, "localhost"}};
         spec.dns_names = {"localhost"};
         // Without an issuer certificate and key, the certificate is signed with its own key.
         return make_certificate(spec, t.key_.get());
       },
       "localhost", false, "self-signed certificate"},
      {"issued by a root that is not an anchor",
       [](SiteProbe& t) {
         // This root is gone once the factory returns. Only the leaf is served, so the check finds
         // its issuer neither in the handshake nor among the anchors.
         TestRoot other("Other Root");
         return make_leaf(other, t.key_.get(), {"localhost"}, "localhost");
       },
       "localhost", false, "unable to get local issuer certificate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Cert leaf = c.make(*this);
    // The server needs the private key that matches the leaf, so every factory above builds with
    // the fixture's key.
    ServedCertificate served(leaf.get(), key_.get());
    const SiteCertificateInfo info = probe(served, c.host, under_root());
    EXPECT_EQ(info.valid, c.valid);
    // The null pointer is turned into nullopt first, since building a std::string from it would be
    // undefined.
    EXPECT_EQ(info.problem, c.problem ? std::optional<std::string>(c.problem) : std::nullopt);
    // An invalid certificate still yields every fact.
    EXPECT_EQ(info.subject, "localhost");
    EXPECT_EQ(info.fingerprint.size(), 95u);
    // No chain file is passed, so the server sends the leaf alone; the anchor that completes a
    // valid chain is not counted.
    EXPECT_EQ(info.chain, 1u);
    EXPECT_FALSE(info.protocol.empty());
    EXPECT_FALSE(info.cipher.empty());
  }
}

TEST_F(SiteProbe, BuiltInAnchorsDoNotTrustALocalRoot) {
  Cert leaf = make_leaf(root_, key_.get(), {"localhost"});
  ServedCertificate served(leaf.get(), key_.get());
  // Default options leave the test root out of the anchors. The issuer's name is still reported,
  // as it is read from the leaf itself.
  const SiteCertificateInfo info = probe(served, "localhost", ProbeOptions{});
  EXPECT_FALSE(info.valid);
  EXPECT_EQ(info.problem, "unable to get local issuer certificate");
  EXPECT_EQ(info.issuer, "Korvel Test Root");
}

TEST_F(SiteProbe, FactsMatchTheOpensslTool) {
  struct Case {
    const char* why;
    KeyKind key;
    std::vector<std::string> server_args;
    // These arguments pin the server to one version and suite, and cipher_query must name the same
    // suite for the comparison to hold.
    std::vector<std::string> cipher_query;  // what `openssl ciphers -stdname -s` is asked
    const char* protocol;
  };
  const Case cases[] = {
      {"TLS 1.3 with a chosen suite", KeyKind::kEcP256, {"-ciphersuites", "TLS_CHACHA20_POLY1305_SHA256"},
       {"-tls1_3", "-ciphersuites", "TLS_CHACHA20_POLY1305_SHA256"}, "TLS 1.3"},
      {"TLS 1.2 only, ECDSA", KeyKind::kEcP256, {"-tls1_2", "-cipher", "ECDHE-ECDSA-AES256-GCM-SHA384"},
       {"-tls1_2", "ECDHE-ECDSA-AES256-GCM-SHA384"}, "TLS 1.2"},
      {"TLS 1.2 only, RSA", KeyKind::kRsa2048, {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"},
       {"-tls1_2", "ECDHE-RSA-AES128-GCM-SHA256"}, "TLS 1.2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Each case makes its own key, because an ECDSA suite needs an EC certificate and an RSA suite
    // an RSA one.
    Key key = make_key(c.key);
    Cert leaf = make_leaf(root_, key.get(), {"localhost"});
    ServedCertificate served(leaf.get(), key.get(), {}, c.server_args);
    const SiteCertificateInfo info = probe(served, "localhost", under_root());
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.protocol, c.protocol);

    const std::string fingerprint =
        openssl_output({"openssl", "x509", "-in", served.leaf_file(), "-noout", "-fingerprint", "-sha256"});
    // The tool's whole line is compared, so the label and the line break are added around the
    // probe's value.
    EXPECT_EQ("sha256 Fingerprint=" + info.fingerprint + "\n", fingerprint);
    const std::string dates = openssl_output(
        {"openssl", "x509", "-in", served.leaf_file(), "-noout", "-startdate", "-enddate", "-dateopt", "iso_8601"});
    EXPECT_EQ(info.not_before, tool_time(dates, "notBefore")) << dates;
    EXPECT_EQ(info.not_after, tool_time(dates, "notAfter")) << dates;
    // With -stdname each line begins with the suite's standard name, the form the probe reports,
    // so the first word is enough.
    std::vector<std::string> query = {"openssl", "ciphers", "-stdname", "-s"};
    query.insert(query.end(), c.cipher_query.begin(), c.cipher_query.end());
    const std::string cipher = openssl_output(query);
    // Guards the next check: if the tool printed nothing, an empty cipher from the probe would
    // otherwise match.
    EXPECT_NE(first_word(cipher), "");
    EXPECT_EQ(info.cipher, first_word(cipher)) << cipher;
  }
}

TEST_F(SiteProbe, NamesOrganisationsAndAlternativeNames) {
  CertSpec spec;
  // No common name; the organisation is a BMPString ("Acme" in UTF-16), which does not count.
  spec.subject = {{NID_organizationalUnitName, "Unit"}, {NID_organizationName, std::string("\0A\0c\0m\0e", 8), V_ASN1_BMPSTRING}};
  // The names are deliberately not in alphabetical order, so a sorted result would fail the last
  // check.
  spec.dns_names = {"b.localhost", "localhost", "a.localhost"};
  spec.ip_names = {"127.0.0.1"};
  spec.email_names = {"ops@localhost"};
  Cert leaf = make_certificate(spec, key_.get(), root_.certificate.get(), root_.key.get());
  ServedCertificate served(leaf.get(), key_.get());
  const SiteCertificateInfo info = probe(served, "localhost", under_root());
  // The missing common name does not matter to the verdict, as "localhost" is among the DNS names.
  EXPECT_TRUE(info.valid);
  EXPECT_EQ(info.subject, std::nullopt);
  EXPECT_EQ(info.subject_org, std::nullopt);
  EXPECT_EQ(info.issuer, "Korvel Test Root");
  EXPECT_EQ(info.issuer_org, "Korvel Tests");
  // DNS names in the certificate's order; the IP address and the e-mail name are skipped.
  EXPECT_EQ(info.sans, (std::vector<std::string>{"b.localhost", "localhost", "a.localhost"}));
}

TEST_F(SiteProbe, ChainsCountWhatTheServerSent) {
  Key intermediate_key = make_key();
  CertSpec intermediate_spec;
  intermediate_spec.subject = {{NID_commonName, "Korvel Test Intermediate"}};
  // A certificate that is not marked as a CA may not issue others, and the standard check would
  // reject the leaf below it.
  intermediate_spec.ca = true;
  Cert intermediate =
      make_certificate(intermediate_spec, intermediate_key.get(), root_.certificate.get(), root_.key.get());
  CertSpec leaf_spec;
  leaf_spec.subject = {{NID_commonName, "localhost"}};
  leaf_spec.dns_names = {"localhost"};
  Cert leaf = make_certificate(leaf_spec, key_.get(), intermediate.get(), intermediate_key.get());

  struct Case {
    const char* why;
    // These pointers are borrowed from the certificates above and from the fixture, which outlive
    // the loop.
    std::vector<X509*> chain;
    uint64_t count;
    bool valid;
  };
  // The count is the leaf plus the certificates passed along. Leaving out the root changes 3 to 2
  // but not the verdict, as the root is an anchor; leaving out the intermediate breaks the path
  // from leaf to root.
  const Case cases[] = {
      {"leaf, intermediate and root", {intermediate.get(), root_.certificate.get()}, 3, true},
      {"leaf and intermediate", {intermediate.get()}, 2, true},
      {"the intermediate is missing", {}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ServedCertificate served(leaf.get(), key_.get(), c.chain);
    const SiteCertificateInfo info = probe(served, "localhost", under_root());
    EXPECT_EQ(info.chain, c.count);
    EXPECT_EQ(info.valid, c.valid);
    // The issuer comes from the leaf, so it stays the same even when the intermediate is not sent.
    EXPECT_EQ(info.issuer, "Korvel Test Intermediate");
  }
}

}  // namespace
}  // namespace kv::testing
