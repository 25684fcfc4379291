// The facts of a server certificate and its connection that the site panel shows, read with
// OpenSSL's X.509 parser. Texts taken from a certificate are always valid UTF-8.
#pragma once

#include <openssl/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kv::siteinfo {

// The first attribute of `name` with the OID of `nid` (NID_commonName, NID_organizationName),
// in the name's order; its text only when it is a UTF8String, PrintableString, IA5String or
// NumericString holding valid UTF-8, otherwise (a BMPString, say) nullopt, as when there is none.
std::optional<std::string> x509_name_attr_text(const X509_NAME* name, int nid);

// The DNS names of the subject-alternative-name extension in order, other kinds skipped; empty
// when the extension is missing or cannot be read (including a name that is not text).
std::vector<std::string> collect_san_dns_names(const X509* certificate);

// Each byte as two upper-case hexadecimal digits.
std::vector<std::string> bytes_to_hex_strings(std::span<const unsigned char> bytes);

// SHA-256 of the certificate's DER bytes as "AB:01:…" (95 characters).
std::string certificate_fingerprint(const X509* certificate);

// An ASN.1 time as Unix seconds (negative before 1970).
Result<int64_t> asn1_time_to_unix_seconds(const ASN1_TIME* time);

// "TLS 1.2" or "TLS 1.3"; "" when no version was negotiated (0); the TLS library's name of any
// other version.
std::string tls_version_label(int version, std::string_view library_name);

}  // namespace kv::siteinfo
