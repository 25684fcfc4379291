// One TLS client connection of the probe: TLS 1.2 and 1.3 with the library's default cipher
// suites, no client certificate, the server name sent for DNS names, and a Recorder as the
// certificate verifier, so the handshake completes whatever the certificate check finds.
// Used by one worker thread only.
#pragma once

#include <openssl/types.h>

#include <memory>

#include "base/result.h"
#include "siteinfo/probe_limits.h"
#include "siteinfo/recorder.h"
#include "siteinfo/server_name.h"
#include "siteinfo/trust_store.h"

namespace kv::siteinfo {

class TlsProbeClient {
 public:
  // A configuration and a connection for `name`, checked against `anchors`; the TLS library's
  // description when it refuses either.
  static Result<std::unique_ptr<TlsProbeClient>> create(TrustStore anchors, const ServerName& name);
  ~TlsProbeClient();
  TlsProbeClient(const TlsProbeClient&) = delete;
  TlsProbeClient& operator=(const TlsProbeClient&) = delete;

  // Runs the handshake over the connected socket `fd` (not owned) until it completes: each wait
  // for the site at most limits.read or limits.write, the whole never past the deadline.
  Result<void> handshake(int fd, const ProbeLimits& limits, const Deadline& deadline);

  // The connection, for reading what was negotiated and the certificates the server sent.
  SSL* ssl() const { return ssl_; }
  // The certificate check's verdict (not run until the server sent its certificate).
  CheckResult verdict() { return recorder_->result(); }
  // Says goodbye to the server without waiting for its answer.
  void close();

 private:
  explicit TlsProbeClient(TrustStore anchors) : recorder_(std::make_unique<Recorder>(std::move(anchors))) {}
  Result<void> handshake_failure(int ssl_error);

  std::unique_ptr<Recorder> recorder_;  // called back by context_ while ssl_ lives
  SSL_CTX* context_ = nullptr;
  SSL* ssl_ = nullptr;
  BIO* bio_ = nullptr;  // owned by ssl_ once attached
};

}  // namespace kv::siteinfo
