// Trust anchors for the certificate check: a store holding exactly the given root certificates.
// The built-in store is made once and shared by every probe (each TLS context takes a reference);
// tests build stores of their own. Stores are safe to share between threads once built.
#pragma once

#include <openssl/types.h>

#include <memory>
#include <span>
#include <string_view>

#include "base/result.h"

namespace kv::siteinfo {

using TrustStore = std::shared_ptr<X509_STORE>;

// A store of the PEM-encoded root certificates; the error names the first one that does not parse.
Result<TrustStore> make_trust_store(std::span<const std::string_view> pem_roots);

// The store of the built-in roots, built on first use and kept for the life of the process.
const Result<TrustStore>& builtin_trust_store();

}  // namespace kv::siteinfo
