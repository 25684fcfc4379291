/*
 * Drives one OpenSSL client connection over a non-blocking socket. create sets up the context, the
 * connection and the expected name; handshake then attaches the socket and alternates between
 * SSL_connect and wait_for_socket until the handshake ends. ssl() and verdict() are meant to be
 * read after that and before the client is destroyed, with close as the last call. OpenSSL queues
 * errors per thread, so the methods clear the queue to keep one step's errors out of another's
 * message.
 */
#include "siteinfo/tls_probe_client.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <string>
#include <system_error>

#include "siteinfo/openssl_error.h"
#include "siteinfo/socket_bio.h"
#include "siteinfo/tcp_connection.h"

namespace kv::siteinfo {

Result<std::unique_ptr<TlsProbeClient>> TlsProbeClient::create(TrustStore anchors, const ServerName& name) {
  ERR_clear_error();
  // Held by the client from here on, so an early return frees whatever was already made; the
  // destructor's free calls accept null.
  std::unique_ptr<TlsProbeClient> client(new TlsProbeClient(std::move(anchors)));
  client->context_ = SSL_CTX_new(TLS_client_method());
  if (client->context_ == nullptr) return make_error(take_openssl_error("cannot create the TLS configuration"));
  SSL_CTX_set_min_proto_version(client->context_, TLS1_2_VERSION);
  SSL_CTX_set_max_proto_version(client->context_, TLS1_3_VERSION);
  client->recorder_->install(client->context_);

  // SSL_new copies the protocol range from the context, so the range has to be set before this
  // call.
  client->ssl_ = SSL_new(client->context_);
  if (client->ssl_ == nullptr) return make_error(take_openssl_error("cannot create the TLS connection"));
  SSL* ssl = client->ssl_;
  // The host name is part of the standard check: without it the chain check alone would accept
  // a valid certificate issued for another name. Web rules: no partial wildcards, and the
  // subject's common name never stands in for the alternative names.
  bool named = false;
  if (name.kind == ServerNameKind::kDns) {
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS | X509_CHECK_FLAG_NEVER_CHECK_SUBJECT);
    named = SSL_set1_host(ssl, name.text.c_str()) == 1 && SSL_set_tlsext_host_name(ssl, name.text.c_str()) == 1;
  } else {
    // No server name is sent here, because the TLS extension carries DNS names only.
    named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), name.text.c_str()) == 1;
  }
  if (!named) return make_error(take_openssl_error("cannot set the server name"));
  return client;
}

TlsProbeClient::~TlsProbeClient() {
  // recorder_ is a member and is destroyed after this body, so it outlives both objects that may
  // call it.
  SSL_free(ssl_);  // and the attached BIO
  SSL_CTX_free(context_);
}

Result<void> TlsProbeClient::handshake(int fd, const ProbeLimits& limits, const Deadline& deadline) {
  bio_ = new_socket_bio(fd);
  if (bio_ == nullptr) return make_error(take_openssl_error("cannot create the TLS connection"));
  // One BIO serves both directions and SSL_set_bio takes over its single reference, so bio_ must
  // not be freed separately.
  SSL_set_bio(ssl_, bio_, bio_);
  // SSL_get_error also looks at the queue, where an old error would make a plain retry look like a
  // TLS failure.
  ERR_clear_error();
  for (;;) {
    // Each call resumes the handshake where the previous one stopped.
    const int rc = SSL_connect(ssl_);
    if (rc == 1) return ok_result();
    const int error = SSL_get_error(ssl_, rc);
    Result<void> ready = ok_result();
    if (error == SSL_ERROR_WANT_READ) {
      // Each wait gets the full step limit again; only the deadline bounds their sum.
      ready = wait_for_socket(fd, WaitFor::kRead, limits.read, deadline);
    } else if (error == SSL_ERROR_WANT_WRITE) {
      ready = wait_for_socket(fd, WaitFor::kWrite, limits.write, deadline);
    } else {
      return handshake_failure(error);
    }
    if (!ready) return ready;
  }
}

Result<void> TlsProbeClient::handshake_failure(int ssl_error) {
  // The most specific cause wins: first the socket's saved errno, such as ECONNRESET, then
  // OpenSSL's queued error, and with neither of them the closed connection.
  const int system_error = socket_bio_last_error(bio_);
  if (ssl_error == SSL_ERROR_SYSCALL && system_error != 0) {
    ERR_clear_error();
    return make_error(std::error_code(system_error, std::system_category()).message());
  }
  if (ssl_error == SSL_ERROR_SSL || ERR_peek_error() != 0) return make_error(take_openssl_error("TLS handshake failed"));
  return make_error("connection closed during the TLS handshake");
}

void TlsProbeClient::close() {
  // Before handshake has attached a BIO there is no connection to say goodbye on.
  if (ssl_ == nullptr || bio_ == nullptr) return;
  // One try: the socket is non-blocking and the answer is not awaited.
  (void)SSL_shutdown(ssl_);
  ERR_clear_error();
}

}  // namespace kv::siteinfo
