// Makes a certificate from the input (names with any string type and bytes, several common
// names, alternative names of several kinds, validity times from year 0 to 9999), signs it,
// reads it back from its DER bytes as a site would send it, and checks the facts the site panel
// shows against what was put in:
// - the subject's and issuer's first common name and organisation, only when a text string
//   type holds valid UTF-8;
// - the DNS alternative names in order, other kinds skipped, none when one is not UTF-8;
// - both times as the Unix seconds they were written from;
// - the fingerprint is the SHA-256 of the DER bytes, as "AB:01:..." pairs;
// - the panel's JSON of these facts writes (valid UTF-8) and reads back equal;
// - served over TLS on the loopback (first byte 0 or 8 modulo 16; 8 keeps to TLS 1.2), the
//   probe reports the same facts, one certificate sent, the protocol, a cipher, and not valid.
// When the first byte is odd the rest is read as DER instead, and the facts must still be
// valid UTF-8 with a 95-character fingerprint.
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/text/utf8.h"
#include "common/fuzz_check.h"
#include "siteinfo/certificate_facts.h"
#include "siteinfo/site_certificate_info.h"

namespace {

using kv::fuzz::check;
namespace si = kv::siteinfo;

constexpr int kStringTypes[] = {V_ASN1_UTF8STRING, V_ASN1_PRINTABLESTRING, V_ASN1_IA5STRING, V_ASN1_NUMERICSTRING,
                                V_ASN1_BMPSTRING,  V_ASN1_T61STRING,       V_ASN1_UNIVERSALSTRING};

bool text_type(int type) {
  return type == V_ASN1_UTF8STRING || type == V_ASN1_PRINTABLESTRING || type == V_ASN1_IA5STRING ||
         type == V_ASN1_NUMERICSTRING;
}

EVP_PKEY* signing_key() {
  static EVP_PKEY* key = EVP_EC_gen("P-256");
  return key;
}

struct NameSpec {
  std::optional<std::string> common_name;  // the expected first common name
  std::optional<std::string> organisation;
};

// Adds a few attributes to `name`; what the panel should read from it.
NameSpec fill_name(FuzzedDataProvider& in, X509_NAME* name) {
  NameSpec expected;
  bool seen_cn = false;
  bool seen_o = false;
  const int count = in.ConsumeIntegralInRange(0, 5);
  for (int i = 0; i < count; ++i) {
    const int nid = in.PickValueInArray({NID_commonName, NID_organizationName, NID_countryName});
    const int type = in.PickValueInArray(kStringTypes);
    const std::string bytes = in.ConsumeRandomLengthString(300);
    if (X509_NAME_add_entry_by_NID(name, nid, type, reinterpret_cast<const unsigned char*>(bytes.data()),
                                   static_cast<int>(bytes.size()), -1, 0) != 1) {
      continue;
    }
    const bool readable = text_type(type) && kv::text::is_valid_utf8(bytes);
    if (nid == NID_commonName && !seen_cn) {
      seen_cn = true;
      if (readable) expected.common_name = bytes;
    } else if (nid == NID_organizationName && !seen_o) {
      seen_o = true;
      if (readable) expected.organisation = bytes;
    }
  }
  return expected;
}

// Adds an alternative-name extension (maybe); the DNS names the panel should list.
std::vector<std::string> add_alt_names(FuzzedDataProvider& in, X509* certificate) {
  if (!in.ConsumeBool()) return {};
  GENERAL_NAMES* names = GENERAL_NAMES_new();
  std::vector<std::string> dns;
  bool readable = true;
  const int count = in.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < count; ++i) {
    const int kind = in.PickValueInArray({GEN_DNS, GEN_DNS, GEN_EMAIL, GEN_URI, GEN_IPADD});
    const std::string bytes = in.ConsumeRandomLengthString(300);
    GENERAL_NAME* entry = GENERAL_NAME_new();
    ASN1_STRING* value = ASN1_STRING_type_new(kind == GEN_IPADD ? V_ASN1_OCTET_STRING : V_ASN1_IA5STRING);
    ASN1_STRING_set(value, bytes.data(), static_cast<int>(bytes.size()));
    GENERAL_NAME_set0_value(entry, kind, value);
    sk_GENERAL_NAME_push(names, entry);
    if (kind == GEN_DNS && readable) {
      if (kv::text::is_valid_utf8(bytes)) {
        dns.push_back(bytes);
      } else {
        readable = false;
      }
    }
  }
  X509_add1_ext_i2d(certificate, NID_subject_alt_name, names, 0, X509V3_ADD_DEFAULT);
  GENERAL_NAMES_free(names);
  return readable ? dns : std::vector<std::string>{};
}

// A time between the years 0 and 9999.
int64_t pick_time(FuzzedDataProvider& in) {
  constexpr int64_t kYear0 = -62167219200;
  constexpr int64_t kYear10000 = 253402300800;
  return in.ConsumeIntegralInRange<int64_t>(kYear0, kYear10000 - 1);
}

std::string fingerprint_of(const std::vector<unsigned char>& der) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  check(EVP_Digest(der.data(), der.size(), digest, &length, EVP_sha256(), nullptr) == 1);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    if (i > 0) text += ':';
    text += kDigits[digest[i] >> 4];
    text += kDigits[digest[i] & 15];
  }
  return text;
}

si::SiteCertificateInfo facts_of(const X509* certificate) {
  si::SiteCertificateInfo info;
  info.subject = si::x509_name_attr_text(X509_get_subject_name(certificate), NID_commonName);
  info.subject_org = si::x509_name_attr_text(X509_get_subject_name(certificate), NID_organizationName);
  info.issuer = si::x509_name_attr_text(X509_get_issuer_name(certificate), NID_commonName);
  info.issuer_org = si::x509_name_attr_text(X509_get_issuer_name(certificate), NID_organizationName);
  info.sans = si::collect_san_dns_names(certificate);
  info.fingerprint = si::certificate_fingerprint(certificate);
  return info;
}

void check_json(const si::SiteCertificateInfo& info) {
  const nlohmann::json json = si::site_certificate_info_json(info);
  std::string text;
  try {
    text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    check(false);  // a text that is not UTF-8 reached the panel
  }
  const nlohmann::json back = nlohmann::json::parse(text);
  check(back == json);
  auto text_or_null = [](const std::optional<std::string>& t) { return t ? nlohmann::json(*t) : nlohmann::json(); };
  check(back.at("subject") == text_or_null(info.subject) && back.at("issuer") == text_or_null(info.issuer));
  check(back.at("subjectOrg") == text_or_null(info.subject_org) && back.at("issuerOrg") == text_or_null(info.issuer_org));
  check(back.at("sans") == nlohmann::json(info.sans) && back.at("fingerprint") == info.fingerprint);
  check(back.at("notBefore") == info.not_before && back.at("notAfter") == info.not_after);
}

// A loopback listener for the whole run; each probe's server side is one accepted connection.
int listener(uint16_t& port) {
  static uint16_t bound = 0;
  static const int fd = [] {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    check(s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(s, 4) == 0 &&
          ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0);
    bound = ntohs(address.sin_port);
    return s;
  }();
  port = bound;
  return fd;
}

// Serves `certificate` on one connection of the listener, then closes it.
void serve_once(int fd, X509* certificate, bool tls12) {
  // This side writes with plain write(): a probe that hangs up would raise SIGPIPE here. It is
  // blocked on this thread only, so one the probe raised would still end the run.
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
  pollfd waiting{fd, POLLIN, 0};
  if (::poll(&waiting, 1, 5000) != 1) return;
  const int connection = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return;
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  if (tls12) SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
  SSL_CTX_use_certificate(context, certificate);
  SSL_CTX_use_PrivateKey(context, signing_key());
  SSL* ssl = SSL_new(context);
  SSL_set_fd(ssl, connection);
  if (SSL_accept(ssl) == 1) SSL_shutdown(ssl);
  SSL_free(ssl);
  SSL_CTX_free(context);
  ::close(connection);
}

// The probe's facts of the certificate served over TLS are the ones read from its bytes.
void check_probe(X509* certificate, const si::SiteCertificateInfo& expected, bool tls12) {
  uint16_t port = 0;
  const int fd = listener(port);
  std::thread server(serve_once, fd, certificate, tls12);
  si::ProbeOptions options;
  options.resolve = [](const std::string&, uint16_t at) -> kv::Result<std::vector<si::SocketAddress>> {
    return std::vector<si::SocketAddress>{si::SocketAddress::from_text("127.0.0.1", at)};
  };
  const kv::Result<si::SiteCertificateInfo> probed = si::fetch_site_certificate_info("localhost", port, options);
  server.join();
  check(probed.ok());
  check(probed->subject == expected.subject && probed->subject_org == expected.subject_org);
  check(probed->issuer == expected.issuer && probed->issuer_org == expected.issuer_org);
  check(probed->sans == expected.sans && probed->fingerprint == expected.fingerprint);
  check(probed->not_before == expected.not_before && probed->not_after == expected.not_after);
  check(probed->chain == 1 && probed->protocol == (tls12 ? "TLS 1.2" : "TLS 1.3") && !probed->cipher.empty());
  check(!probed->valid && probed->problem && !probed->problem->empty());  // made here, so no root vouches for it
  check_json(*probed);
}

void check_generated(FuzzedDataProvider& in, bool probe, bool tls12) {
  X509* made = X509_new();
  X509_set_version(made, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(made), in.ConsumeIntegral<long>());
  const NameSpec subject = fill_name(in, X509_get_subject_name(made));
  const NameSpec issuer = fill_name(in, X509_get_issuer_name(made));
  const int64_t not_before = pick_time(in);
  const int64_t not_after = pick_time(in);
  const bool set_times = ASN1_TIME_adj(X509_getm_notBefore(made), 0, 0, static_cast<long>(not_before)) != nullptr &&
                         ASN1_TIME_adj(X509_getm_notAfter(made), 0, 0, static_cast<long>(not_after)) != nullptr;
  const std::vector<std::string> sans = add_alt_names(in, made);
  X509_set_pubkey(made, signing_key());
  const bool signed_ok = X509_sign(made, signing_key(), EVP_sha256()) > 0;
  unsigned char* der_bytes = nullptr;
  const int der_length = signed_ok && set_times ? i2d_X509(made, &der_bytes) : -1;
  X509_free(made);
  if (der_length <= 0) return;
  const std::vector<unsigned char> der(der_bytes, der_bytes + der_length);
  OPENSSL_free(der_bytes);

  const unsigned char* p = der.data();
  X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
  if (certificate == nullptr) return;  // bytes the library will not read back (a bad PrintableString)
  si::SiteCertificateInfo info = facts_of(certificate);
  check(info.subject == subject.common_name && info.subject_org == subject.organisation);
  check(info.issuer == issuer.common_name && info.issuer_org == issuer.organisation);
  check(info.sans == sans);
  check(info.fingerprint == fingerprint_of(der));
  const kv::Result<int64_t> before = si::asn1_time_to_unix_seconds(X509_get0_notBefore(certificate));
  const kv::Result<int64_t> after = si::asn1_time_to_unix_seconds(X509_get0_notAfter(certificate));
  check(before && *before == not_before && after && *after == not_after);
  info.not_before = *before;
  info.not_after = *after;
  check_json(info);
  if (probe) check_probe(certificate, info, tls12);
  X509_free(certificate);
}

void check_der(const uint8_t* data, size_t size) {
  const unsigned char* p = data;
  X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(size));
  if (certificate == nullptr) return;
  si::SiteCertificateInfo info = facts_of(certificate);
  check(info.fingerprint.size() == 95);
  if (auto before = si::asn1_time_to_unix_seconds(X509_get0_notBefore(certificate))) info.not_before = *before;
  if (auto after = si::asn1_time_to_unix_seconds(X509_get0_notAfter(certificate))) info.not_after = *after;
  X509_free(certificate);
  check_json(info);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 1) {
    check_der(data + 1, size - 1);
    return 0;
  }
  FuzzedDataProvider in(data + 1, size - 1);
  // One input in eight is also served over TLS on the loopback and probed as a site.
  check_generated(in, data[0] % 16 == 0 || data[0] % 16 == 8, data[0] % 16 == 8);
  return 0;
}
