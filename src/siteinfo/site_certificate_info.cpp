/*
 * Connects to a host over TLS and turns what the server presents into one record, which can also
 * be written as JSON. A fetch settles the trust anchors, the name and the TLS client before it
 * uses the network, then resolves, connects and shakes hands under one shared deadline. The facts
 * are read from the finished connection and the verdict is added after them, so a certificate that
 * failed its check still gives a filled record, with the reason in its problem text.
 */
#include "siteinfo/site_certificate_info.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <variant>

#include "siteinfo/certificate_facts.h"
#include "siteinfo/server_name.h"
#include "siteinfo/tcp_connection.h"
#include "siteinfo/tls_probe_client.h"

namespace kv::siteinfo {
namespace {

nlohmann::json optional_text(const std::optional<std::string>& text) {
  return text ? nlohmann::json(*text) : nlohmann::json(nullptr);
}

// Everything but the verdict, from the completed connection.
Result<SiteCertificateInfo> read_connection_facts(SSL* ssl) {
  // The chain is borrowed from the connection, so everything kept from it is copied into `info`
  // before the caller closes.
  STACK_OF(X509)* sent = SSL_get_peer_cert_chain(ssl);  // on a client, the server's own first
  const int count = sent != nullptr ? sk_X509_num(sent) : 0;
  if (count <= 0) return make_error("no certificate");
  const X509* certificate = sk_X509_value(sent, 0);

  SiteCertificateInfo info;
  const X509_NAME* subject = X509_get_subject_name(certificate);
  const X509_NAME* issuer = X509_get_issuer_name(certificate);
  info.subject = x509_name_attr_text(subject, NID_commonName);
  info.subject_org = x509_name_attr_text(subject, NID_organizationName);
  info.issuer = x509_name_attr_text(issuer, NID_commonName);
  info.issuer_org = x509_name_attr_text(issuer, NID_organizationName);
  info.sans = collect_san_dns_names(certificate);
  // An unreadable date fails the whole record, whereas a missing name only leaves its field empty.
  const Result<int64_t> not_before = asn1_time_to_unix_seconds(X509_get0_notBefore(certificate));
  if (!not_before) return make_error(not_before.error());
  const Result<int64_t> not_after = asn1_time_to_unix_seconds(X509_get0_notAfter(certificate));
  if (!not_after) return make_error(not_after.error());
  info.not_before = *not_before;
  info.not_after = *not_after;
  info.fingerprint = certificate_fingerprint(certificate);
  info.protocol = tls_version_label(SSL_version(ssl), SSL_get_version(ssl));
  const SSL_CIPHER* cipher = SSL_get_current_cipher(ssl);
  // This lookup gives null for a cipher without a standard name, and a std::string must not be
  // assigned from null.
  const char* cipher_name = cipher != nullptr ? SSL_CIPHER_standard_name(cipher) : nullptr;
  info.cipher = cipher_name != nullptr ? cipher_name : "";
  // Counts what the server sent: a server certificate with one intermediate gives 2, and a root it
  // left out is not included.
  info.chain = static_cast<uint64_t>(count);
  return info;
}

// A check that never ran counts as not valid and gets its own text, so both ways of not passing
// carry a reason.
void set_verdict(SiteCertificateInfo& info, const CheckResult& verdict) {
  info.valid = std::holds_alternative<CheckPassed>(verdict);
  if (const auto* failed = std::get_if<CheckFailed>(&verdict)) {
    info.problem = failed->text;
  } else if (std::holds_alternative<CheckNotRun>(verdict)) {
    info.problem = "not verified";
  }
}

// A URL writes an IPv6 address in brackets; the address itself is what is checked and dialled.
std::string address_of_host(const std::string& host) {
  // "[::1]" becomes "::1". "[]" is too short to be stripped and keeps its brackets, which
  // make_server_name then refuses.
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
  return host;
}

}  // namespace

// Absent texts are written as null, so the object has the same keys for every record.
nlohmann::json site_certificate_info_json(const SiteCertificateInfo& info) {
  nlohmann::json object = nlohmann::json::object();
  object["valid"] = info.valid;
  object["problem"] = optional_text(info.problem);
  object["subject"] = optional_text(info.subject);
  object["subjectOrg"] = optional_text(info.subject_org);
  object["issuer"] = optional_text(info.issuer);
  object["issuerOrg"] = optional_text(info.issuer_org);
  object["sans"] = info.sans;
  object["notBefore"] = info.not_before;
  object["notAfter"] = info.not_after;
  object["fingerprint"] = info.fingerprint;
  object["protocol"] = info.protocol;
  object["cipher"] = info.cipher;
  object["chain"] = info.chain;
  return object;
}

Result<SiteCertificateInfo> fetch_site_certificate_info(const std::string& host, uint16_t port,
                                                        const ProbeOptions& options) {
  // Started first, so that every later step draws on the same allowance: with a limit of 15 s, a
  // resolution that takes 10 s leaves 5 s for connecting and the handshake.
  const Deadline deadline(options.limits.overall);
  TrustStore anchors = options.anchors;
  if (!anchors) {
    const Result<TrustStore>& builtin = builtin_trust_store();
    if (!builtin) return make_error(builtin.error());
    anchors = *builtin;
  }
  const std::string address = address_of_host(host);
  const Result<ServerName> name = make_server_name(address);
  if (!name) return make_error(name.error());
  Result<std::unique_ptr<TlsProbeClient>> client = TlsProbeClient::create(std::move(anchors), *name);
  if (!client) return make_error(client.error());

  const Result<std::vector<SocketAddress>> addresses = resolve_within(options.resolve, address, port, deadline);
  if (!addresses) return make_error(addresses.error());
  Result<Socket> socket = connect_to_any(*addresses, options.limits.connect, deadline);
  if (!socket) return make_error(socket.error());

  TlsProbeClient& connection = **client;
  const Result<void> handshake = connection.handshake(socket->get(), options.limits, deadline);
  if (!handshake) return make_error(handshake.error());
  Result<SiteCertificateInfo> info = read_connection_facts(connection.ssl());
  // The verdict needs a record to go into; when reading the facts failed, that error is returned,
  // still after the close.
  if (info) set_verdict(*info, connection.verdict());
  connection.close();
  return info;
}

}  // namespace kv::siteinfo
