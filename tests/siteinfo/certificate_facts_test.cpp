// Reading a certificate's facts: which name attributes count as text, the DNS alternative names,
// times before 1970 and after 2049, the fingerprint form and the protocol labels.
#include <gtest/gtest.h>

#include <openssl/ssl.h>

#include <optional>
#include <string>
#include <vector>

#include "siteinfo/certificate_facts.h"
#include "test_certificates.h"

namespace kv::testing {
namespace {

using namespace siteinfo;

// Checks the helpers that turn parts of an X.509 certificate into plain values: name text, DNS
// names, Unix times, hex fingerprints and protocol labels. The name, DNS and fingerprint tests
// build certificates in memory from a CertSpec and a fresh key, so no connection is involved. The
// time, byte and label checks call the helpers on bare values.
TEST(CertificateFacts, NameAttributesCountOnlyAsText) {
  struct Case {
    const char* why;
    std::vector<NameEntry> subject;
    std::optional<std::string> common_name;
  };
  // The explicit length keeps the zero bytes; built from the literal alone, the string would end
  // at the first of them and be empty.
  const std::string bmp("\0A\0c\0m\0e", 8);
  const Case cases[] = {
      {"UTF8String", {{NID_commonName, "S\xC3\xBC" "d", V_ASN1_UTF8STRING}}, "S\xC3\xBC" "d"},
      {"PrintableString", {{NID_commonName, "Acme Ltd", V_ASN1_PRINTABLESTRING}}, "Acme Ltd"},
      {"IA5String", {{NID_commonName, "a@b", V_ASN1_IA5STRING}}, "a@b"},
      {"NumericString", {{NID_commonName, "0123", V_ASN1_NUMERICSTRING}}, "0123"},
      {"BMPString", {{NID_commonName, bmp, V_ASN1_BMPSTRING}}, std::nullopt},
      {"T61String", {{NID_commonName, "Acme", V_ASN1_T61STRING}}, std::nullopt},
      {"UTF8String that is not UTF-8", {{NID_commonName, "a\xFF", V_ASN1_UTF8STRING}}, std::nullopt},
      {"none", {{NID_organizationName, "Org"}}, std::nullopt},
      {"the first one counts", {{NID_commonName, "first"}, {NID_commonName, "second"}}, "first"},
      {"the first one is taken even when it does not qualify",
       {{NID_commonName, bmp, V_ASN1_BMPSTRING}, {NID_commonName, "second"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Key key = make_key();
    CertSpec spec;
    spec.subject = c.subject;
    Cert certificate = make_certificate(spec, key.get());
    EXPECT_EQ(x509_name_attr_text(X509_get_subject_name(certificate.get()), NID_commonName), c.common_name);
  }
}

TEST(CertificateFacts, DnsAlternativeNames) {
  Key key = make_key();
  struct Case {
    const char* why;
    CertSpec spec;
    std::vector<std::string> expected;
  };
  CertSpec mixed;
  mixed.email_names = {"a@b.test"};
  mixed.dns_names = {"z.test", "*.a.test"};
  mixed.ip_names = {"192.0.2.1", "::1"};
  // Only a common name is set, so the empty result also shows that it is not offered as a DNS
  // name.
  CertSpec none;
  none.subject = {{NID_commonName, "only.test"}};
  const Case cases[] = {
      {"DNS names in order, other kinds skipped", mixed, {"z.test", "*.a.test"}},
      {"no extension", none, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Cert certificate = make_certificate(c.spec, key.get());
    EXPECT_EQ(collect_san_dns_names(certificate.get()), c.expected);
  }
}

// Strings with a two-digit year are UTCTime, where 50 to 99 mean 19xx and 00 to 49 mean 20xx;
// four-digit years are GeneralizedTime. So "500101000000Z" is 1950, which is 7305 days before
// 1970, and 7305 * 86400 = 631152000 seconds, hence the negative value.
TEST(CertificateFacts, ValidityAsUnixSeconds) {
  struct Case {
    const char* asn1;
    int64_t seconds;
  };
  const Case cases[] = {
      {"700101000000Z", 0},
      {"500101000000Z", -631152000},        // the earliest UTCTime year
      {"19491231235959Z", -631152001},      // GeneralizedTime before it
      {"20380119031408Z", 2147483648},      // past 32-bit time
      {"20991231235959Z", 4102444799},
      {"240229120000Z", 1709208000},        // a leap day
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asn1);
    ASN1_TIME* time = ASN1_TIME_new();
    // OpenSSL picks the time type from the string's form and returns 1 on success, so a mistyped
    // case stops here and not in the conversion.
    ASSERT_EQ(ASN1_TIME_set_string(time, c.asn1), 1);
    const Result<int64_t> seconds = asn1_time_to_unix_seconds(time);
    ASSERT_TRUE(seconds.ok()) << seconds.error();
    EXPECT_EQ(*seconds, c.seconds);
    ASN1_TIME_free(time);
  }
  // A null time gives an error result, not a zero that would read as 1970.
  EXPECT_FALSE(asn1_time_to_unix_seconds(nullptr).ok());
}

TEST(CertificateFacts, FingerprintIsUpperCaseHexPairs) {
  // 0x00 and 0x0A show that small values keep their leading zero, so each byte yields two digits.
  const unsigned char bytes[] = {0x00, 0x0A, 0xAB, 0xFF};
  EXPECT_EQ(bytes_to_hex_strings(bytes), (std::vector<std::string>{"00", "0A", "AB", "FF"}));
  EXPECT_TRUE(bytes_to_hex_strings({}).empty());

  Key key = make_key();
  Cert certificate = make_certificate(CertSpec{}, key.get());
  const std::string fingerprint = certificate_fingerprint(certificate.get());
  // A SHA-256 digest has 32 bytes: 64 hex digits and 31 colons between the pairs make 95
  // characters.
  ASSERT_EQ(fingerprint.size(), 95u);
  for (size_t i = 0; i < fingerprint.size(); ++i) {
    // Each pair and its colon take three characters, so colons sit at 2, 5 and so on up to 92; the
    // last index, 94, is a digit.
    if (i % 3 == 2) {
      EXPECT_EQ(fingerprint[i], ':');
    } else {
      EXPECT_TRUE((fingerprint[i] >= '0' && fingerprint[i] <= '9') || (fingerprint[i] >= 'A' && fingerprint[i] <= 'F'));
    }
  }
}

TEST(CertificateFacts, ProtocolLabels) {
  EXPECT_EQ(tls_version_label(TLS1_3_VERSION, "TLSv1.3"), "TLS 1.3");
  EXPECT_EQ(tls_version_label(TLS1_2_VERSION, "TLSv1.2"), "TLS 1.2");
  // Only the two newer versions above get a rewritten label; here the library's own text passes
  // through.
  EXPECT_EQ(tls_version_label(TLS1_1_VERSION, "TLSv1.1"), "TLSv1.1");
  // Version 0 gives an empty label even though a text is supplied.
  EXPECT_EQ(tls_version_label(0, "unknown"), "");
}

}  // namespace
}  // namespace kv::testing
