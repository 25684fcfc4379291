/*
 * Parses PEM root certificates into an OpenSSL store, all or nothing: one unreadable root fails
 * the whole store. builtin_trust_store does this once per process and keeps the outcome, store or
 * error, for later callers.
 */
#include "siteinfo/trust_store.h"

#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <mutex>
#include <optional>
#include <string>

#include "siteinfo/builtin_trust_anchors.h"
#include "siteinfo/openssl_error.h"

namespace kv::siteinfo {

Result<TrustStore> make_trust_store(std::span<const std::string_view> pem_roots) {
  TrustStore store(X509_STORE_new(), X509_STORE_free);
  if (!store) return make_error("cannot create the trust store");
  for (std::size_t i = 0; i < pem_roots.size(); ++i) {
    const std::string_view pem = pem_roots[i];
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* root = bio ? PEM_read_bio_X509(bio, nullptr, nullptr, nullptr) : nullptr;
    BIO_free(bio);
    const bool added = root != nullptr && X509_STORE_add_cert(store.get(), root) == 1;
    // The store takes its own reference when it adds a root, so this one is dropped in either
    // case; null is accepted.
    X509_free(root);
    // Counted from 0: the third root is reported as "root certificate 2".
    if (!added) return make_error("root certificate " + std::to_string(i) + ": " + take_openssl_error("unreadable"));
  }
  return store;
}

const Result<TrustStore>& builtin_trust_store() {
  static std::once_flag once;
  static std::optional<Result<TrustStore>> store;
  std::call_once(once, [] { store.emplace(make_trust_store({kBuiltinRoots, kBuiltinRootCount})); });
  return *store;
}

}  // namespace kv::siteinfo
