// A certificate served by `openssl s_server` from files in a temporary folder: the shared
// fixture of the probe tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../support/temp_folder.h"
#include "openssl_tool.h"
#include "test_certificates.h"

namespace kv::testing {

class ServedCertificate {
 public:
  // Serves `leaf` (with its `key`) followed by `chain` on `accept`; `server_args` go to s_server
  // as they are.
  ServedCertificate(X509* leaf, EVP_PKEY* key, const std::vector<X509*>& chain = {},
                    std::vector<std::string> server_args = {}, const std::string& accept = "127.0.0.1:0") {
    folder_.write("leaf.pem", certificate_pem(leaf));
    folder_.write("key.pem", key_pem(key));
    if (!chain.empty()) {
      std::string pem;
      for (X509* c : chain) pem += certificate_pem(c);
      folder_.write("chain.pem", pem);
      server_args.insert(server_args.end(), {"-cert_chain", folder_.file("chain.pem")});
    }
    server_ = std::make_unique<TlsTestServer>(folder_.file("leaf.pem"), folder_.file("key.pem"),
                                              std::move(server_args), accept);
  }

  uint16_t port() const { return server_->port(); }
  std::string leaf_file() const { return folder_.file("leaf.pem"); }

 private:
  TempFolder folder_;
  std::unique_ptr<TlsTestServer> server_;
};

// A leaf for `names` (DNS alternative names) signed by `root`, with a common name and an
// organisation.
inline Cert make_leaf(const TestRoot& root, EVP_PKEY* key, std::vector<std::string> names,
                      const std::string& common_name = "Korvel Test Site") {
  CertSpec spec;
  spec.subject = {{NID_commonName, common_name}, {NID_organizationName, "Korvel Test Org"}};
  spec.dns_names = std::move(names);
  return make_certificate(spec, key, root.certificate.get(), root.key.get());
}

}  // namespace kv::testing
