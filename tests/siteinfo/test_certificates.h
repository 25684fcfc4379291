// Certificates made for the probe's tests: keys, names with chosen string types, alternative
// names, validity periods, and chains up to a test root, written as PEM for `openssl s_server`.
#pragma once

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "siteinfo/trust_store.h"

namespace kv::testing {

// Builds X.509 certificates in memory with OpenSSL and turns them and their keys into PEM text. A
// CertSpec states the contents, make_certificate makes a signed certificate from it for a given
// key, and the PEM functions serialise the results. TestRoot follows that path for a self-signed
// CA and loads its PEM into a trust store, so a certificate made with its certificate and key as
// issuer chains to that store. The smart pointers own keys and certificates; the functions borrow
// raw pointers.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

enum class KeyKind { kEcP256, kRsa2048 };

inline Key make_key(KeyKind kind = KeyKind::kEcP256) {
  return Key(kind == KeyKind::kEcP256 ? EVP_EC_gen("P-256") : EVP_RSA_gen(2048));
}

// One attribute of a name, with the ASN.1 string type its bytes are stored as.
struct NameEntry {
  int nid;
  std::string value;
  int type = V_ASN1_UTF8STRING;
};

struct CertSpec {
  std::vector<NameEntry> subject;
  std::vector<std::string> dns_names;
  std::vector<std::string> ip_names;
  std::vector<std::string> email_names;
  // Validity, as ASN.1 time texts ("YYMMDDHHMMSSZ" or "YYYYMMDDHHMMSSZ"), or offsets from now.
  std::string not_before_text;
  std::string not_after_text;
  // Seconds from now, used only when the matching text is empty. The defaults run from one hour
  // ago to one day ahead.
  long not_before_offset = -3600;
  long not_after_offset = 86400;
  bool ca = false;
};

namespace detail {
// The value is in OpenSSL's configuration syntax, where a leading "critical," sets the critical
// flag. The context supplies the certificates that "hash" and "keyid" take their keys from.
// X509_add_ext stores a copy, so the extension is freed here.
inline void add_extension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  X509_add_ext(certificate, extension, -1);
  X509_EXTENSION_free(extension);
}
inline void set_time(ASN1_TIME* time, const std::string& text, long offset) {
  if (text.empty()) {
    X509_gmtime_adj(time, offset);
  } else {
    ASN1_TIME_set_string(time, text.c_str());
  }
}
}  // namespace detail

// A certificate for `key`, signed by `issuer_key` with `issuer` as its issuer; self-signed when
// `issuer` is null.
inline Cert make_certificate(const CertSpec& spec, EVP_PKEY* key, X509* issuer = nullptr,
                             EVP_PKEY* issuer_key = nullptr) {
  static long serial = 1000;
  Cert certificate(X509_new());
  X509* c = certificate.get();
  // Versions count from zero, so 2 means v3, which extensions require.
  X509_set_version(c, 2);
  // The counter separates certificates of one process, the clock those of different runs: the
  // first one made at time 1700012345 gets 12345 * 10000 + 1001 = 123451001.
  ASN1_INTEGER_set(X509_get_serialNumber(c), ++serial + static_cast<long>(std::time(nullptr) % 100000) * 10000);
  X509_NAME* name = X509_get_subject_name(c);
  for (const NameEntry& entry : spec.subject) {
    X509_NAME_add_entry_by_NID(name, entry.nid, entry.type, reinterpret_cast<const unsigned char*>(entry.value.data()),
                               static_cast<int>(entry.value.size()), -1, 0);
  }
  // The name is copied here, so the subject must already be complete for a self-signed certificate
  // to name itself as issuer.
  X509_set_issuer_name(c, issuer != nullptr ? X509_get_subject_name(issuer) : name);
  detail::set_time(X509_getm_notBefore(c), spec.not_before_text, spec.not_before_offset);
  detail::set_time(X509_getm_notAfter(c), spec.not_after_text, spec.not_after_offset);
  X509_set_pubkey(c, key);
  X509* signer = issuer != nullptr ? issuer : c;
  if (spec.ca) {
    detail::add_extension(c, signer, NID_basic_constraints, "critical,CA:TRUE");
    detail::add_extension(c, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    detail::add_extension(c, signer, NID_basic_constraints, "critical,CA:FALSE");
    detail::add_extension(c, signer, NID_ext_key_usage, "serverAuth");
  }
  // The hash is taken from the public key, so X509_set_pubkey has to come first.
  detail::add_extension(c, signer, NID_subject_key_identifier, "hash");
  // "always" makes this extension depend on the issuer's subject key identifier, which the line
  // above gives each certificate made here.
  if (issuer != nullptr) detail::add_extension(c, signer, NID_authority_key_identifier, "keyid:always");
  std::string names;
  for (const std::string& dns : spec.dns_names) names += (names.empty() ? "" : ",") + ("DNS:" + dns);
  for (const std::string& ip : spec.ip_names) names += (names.empty() ? "" : ",") + ("IP:" + ip);
  for (const std::string& email : spec.email_names) names += (names.empty() ? "" : ",") + ("email:" + email);
  if (!names.empty()) detail::add_extension(c, signer, NID_subject_alt_name, names);
  // Signing comes last because the signature covers all the fields above. Pass issuer_key whenever
  // issuer is given, or the certificate is signed with its own key.
  X509_sign(c, issuer_key != nullptr ? issuer_key : key, EVP_sha256());
  return certificate;
}

inline std::string certificate_pem(X509* certificate) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, certificate);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  // The data pointer belongs to the BIO, so the text is copied before BIO_free.
  std::string pem(data, static_cast<size_t>(length));
  BIO_free(bio);
  return pem;
}

inline std::string key_pem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // No cipher is given, so the key is written unencrypted and needs no passphrase to load.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long length = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<size_t>(length));
  BIO_free(bio);
  return pem;
}

// A test root: its key, its certificate and a trust store holding only it.
struct TestRoot {
  Key key = make_key();
  Cert certificate;
  siteinfo::TrustStore store;

  explicit TestRoot(const std::string& name = "Korvel Test Root") {
    CertSpec spec;
    spec.subject = {{NID_commonName, name}, {NID_organizationName, "Korvel Tests"}};
    spec.ca = true;
    certificate = make_certificate(spec, key.get());
    const std::string pem = certificate_pem(certificate.get());
    const std::string_view roots[] = {pem};
    store = siteinfo::make_trust_store(roots).value();
  }
};

}  // namespace kv::testing
