// The certificate probe: its own TLS connection to a site, the standard certificate check over
// the trust anchors (recorded, never fatal), and the facts of the certificate the site sent.
// Runs on the calling thread (a worker); shares nothing but the read-only built-in trust store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "siteinfo/address_resolution.h"
#include "siteinfo/probe_limits.h"
#include "siteinfo/trust_store.h"

namespace kv::siteinfo {

// What the site panel shows about a site's certificate and connection.
struct SiteCertificateInfo {
  bool valid = false;                  // the standard check passed
  std::optional<std::string> problem;  // the check's error; "not verified" when it did not run
  std::optional<std::string> subject;  // first common name of the server certificate's subject
  std::optional<std::string> subject_org;
  std::optional<std::string> issuer;  // first common name of its issuer
  std::optional<std::string> issuer_org;
  std::vector<std::string> sans;  // its DNS alternative names, in order
  int64_t not_before = 0;         // Unix seconds
  int64_t not_after = 0;
  std::string fingerprint;  // SHA-256 of its DER bytes, "AB:01:…"
  std::string protocol;     // "TLS 1.2", "TLS 1.3"
  std::string cipher;       // the suite's standard name, e.g. "TLS_AES_128_GCM_SHA256"
  uint64_t chain = 0;       // certificates the server sent, its own first
};

// The members as the page reads them ("valid", "problem", "subject", "subjectOrg", "issuer",
// "issuerOrg", "sans", "notBefore", "notAfter", "fingerprint", "protocol", "cipher", "chain"),
// keys in byte order, absent texts as null.
nlohmann::json site_certificate_info_json(const SiteCertificateInfo& info);

// How a probe runs; the defaults are the program's. Tests pass their own anchors, limits and
// resolver.
struct ProbeOptions {
  TrustStore anchors;  // the built-in roots when empty
  ProbeLimits limits;
  Resolver resolve;  // the system resolver when empty
};

// Probes `host` (a URL host: a DNS name, an IPv4 address or an IPv6 address in brackets) on
// `port`; an address is dialled as it is and checked against the certificate's IP names. Fails
// with the first step's error: "invalid dns name", the resolver's text, "no address", the
// connection's or the TLS library's description, kProbeTimedOut, or "no certificate". A certificate that fails the
// check is no failure: the answer says so in "valid" and "problem".
Result<SiteCertificateInfo> fetch_site_certificate_info(const std::string& host, uint16_t port,
                                                        const ProbeOptions& options = {});

}  // namespace kv::siteinfo
