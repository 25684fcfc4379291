// The probe's certificate verifier: it runs the standard web-PKI check (chain to a trust anchor,
// validity dates, server purpose, host name), records the verdict and always lets the handshake
// go on, so the probe can report the facts of an invalid certificate too. Handshake signatures
// are still checked by the TLS library: a bad one fails the handshake as usual.
//
// One Recorder per connection; the TLS library calls it on the probing worker, and the worker
// reads the verdict afterwards, under the Recorder's lock.
#pragma once

#include <openssl/types.h>

#include <mutex>
#include <string>
#include <variant>

#include "base/result.h"
#include "siteinfo/trust_store.h"

namespace kv::siteinfo {

// The verdict of the standard check for one connection.
struct CheckNotRun {};
struct CheckPassed {};
struct CheckFailed {
  std::string text;  // the check's error, e.g. "certificate has expired"
};
using CheckResult = std::variant<CheckNotRun, CheckPassed, CheckFailed>;

// A copy of `value`, taken under `mutex`.
template <class T>
T clone_locked_value(std::mutex& mutex, const T& value) {
  std::lock_guard lock(mutex);
  return value;
}

// The standard check over a set of trust anchors. The handshake's verification context carries
// the server name the connection set (host or IP address) and the server purpose.
class StandardVerifier {
 public:
  explicit StandardVerifier(TrustStore anchors) : anchors_(std::move(anchors)) {}

  const TrustStore& anchors() const { return anchors_; }
  // Checks the end-entity certificate and intermediates of `context` against the anchors.
  Result<void> check(X509_STORE_CTX* context) const;

 private:
  TrustStore anchors_;
};

class Recorder {
 public:
  explicit Recorder(TrustStore anchors) : inner_(std::move(anchors)) {}
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Makes this the verifier of connections made from `context`, over the anchors of `inner`;
  // the Recorder must outlive every such connection.
  void install(SSL_CTX* context);

  // Runs the standard check, records the verdict (replacing any earlier one) and accepts.
  bool check_server_certificate(X509_STORE_CTX* context);

  CheckResult result() { return clone_locked_value(mutex_, result_); }

 private:
  StandardVerifier inner_;
  std::mutex mutex_;
  CheckResult result_ = CheckNotRun{};
};

}  // namespace kv::siteinfo
