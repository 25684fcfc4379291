#include "siteinfo/recorder.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

namespace kv::siteinfo {
namespace {

int verify_with_recorder(X509_STORE_CTX* context, void* recorder) {
  return static_cast<Recorder*>(recorder)->check_server_certificate(context) ? 1 : 0;
}

}  // namespace

Result<void> StandardVerifier::check(X509_STORE_CTX* context) const {
  if (X509_STORE_CTX_get0_store(context) != anchors_.get()) return make_error("not verified against the trust anchors");
  const int verified = X509_verify_cert(context);
  if (verified == 1) return ok_result();
  const int error = X509_STORE_CTX_get_error(context);
  // A failure without a verification error (say, memory) still must not read as success.
  if (error == X509_V_OK) return make_error("certificate verification failed");
  return make_error(X509_verify_cert_error_string(error));
}

void Recorder::install(SSL_CTX* context) {
  SSL_CTX_set1_cert_store(context, inner_.anchors().get());
  SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
  SSL_CTX_set_cert_verify_callback(context, verify_with_recorder, this);
}

bool Recorder::check_server_certificate(X509_STORE_CTX* context) {
  const Result<void> checked = inner_.check(context);
  // The check's own failures stay out of the handshake's error queue: they are the verdict here.
  ERR_clear_error();
  {
    std::lock_guard lock(mutex_);
    if (checked.ok()) {
      result_ = CheckPassed{};
    } else {
      result_ = CheckFailed{checked.error()};
    }
  }
  // The verdict is reported by the probe; the handshake always goes on. OpenSSL takes the
  // context's error as the connection's verification result, so it is cleared as well.
  X509_STORE_CTX_set_error(context, X509_V_OK);
  return true;
}

}  // namespace kv::siteinfo
