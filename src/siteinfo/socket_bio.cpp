/*
 * Implements an OpenSSL BIO that moves bytes with send and recv on a descriptor it never closes.
 * socket_method registers the callbacks once per process; new_socket_bio creates a BIO, whose
 * create callback allocates the SocketState, and then stores the descriptor there. Reads and
 * writes both end in finish, which turns errno into OpenSSL's retry flags or saves it for
 * socket_bio_last_error, since errno itself may be overwritten by the time the caller asks.
 */
#include "siteinfo/socket_bio.h"

#include <openssl/bio.h>
#include <sys/socket.h>

#include <cerrno>
#include <climits>
#include <mutex>

namespace kv::siteinfo {
namespace {

// Per-BIO state: the descriptor and the errno of the last failure.
struct SocketState {
  int fd = -1;
  int last_error = 0;
};

SocketState* state_of(BIO* bio) { return static_cast<SocketState*>(BIO_get_data(bio)); }

// BIO callbacks count in int: 3000000000 would not fit and is cut to 2147483647.
int clamp_length(size_t length) { return length > INT_MAX ? INT_MAX : static_cast<int>(length); }

// Sets the retry flags for a would-block result; records any other failure.
int finish(BIO* bio, ssize_t n, int retry_flag) {
  // Flags left from an earlier call would make a hard error look like a retry.
  BIO_clear_retry_flags(bio);
  if (n >= 0) return static_cast<int>(n);
  // An interrupted call counts as a retry too, so the caller just waits and calls again.
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
    BIO_set_flags(bio, retry_flag | BIO_FLAGS_SHOULD_RETRY);
  } else {
    state_of(bio)->last_error = errno;
  }
  return -1;
}

int socket_write(BIO* bio, const char* data, int length) {
  const ssize_t n = ::send(state_of(bio)->fd, data, static_cast<size_t>(length), MSG_NOSIGNAL);
  return finish(bio, n, BIO_FLAGS_WRITE);
}

int socket_read(BIO* bio, char* data, int length) {
  const ssize_t n = ::recv(state_of(bio)->fd, data, static_cast<size_t>(clamp_length(length)), 0);
  return finish(bio, n, BIO_FLAGS_READ);
}

int socket_puts(BIO* bio, const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  return socket_write(bio, text, clamp_length(length));
}

// The TLS library flushes its handshake messages and takes 0 as a failed flush, so this command
// must answer 1.
long socket_ctrl(BIO*, int command, long, void*) {
  // Writes go straight to the socket, so there is nothing to flush; other controls do not apply.
  return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int socket_create(BIO* bio) {
  BIO_set_data(bio, new SocketState);
  // OpenSSL refuses to read or write through a BIO that is not marked as initialised.
  BIO_set_init(bio, 1);
  return 1;
}

int socket_destroy(BIO* bio) {
  delete state_of(bio);
  BIO_set_data(bio, nullptr);
  return 1;
}

const BIO_METHOD* socket_method() {
  static std::once_flag once;
  static BIO_METHOD* method = nullptr;
  // A failed allocation is not tried again: `method` stays null and new_socket_bio then returns
  // nullptr.
  std::call_once(once, [] {
    method = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR, "korvel probe socket");
    if (method == nullptr) return;
    BIO_meth_set_write(method, socket_write);
    BIO_meth_set_read(method, socket_read);
    BIO_meth_set_puts(method, socket_puts);
    BIO_meth_set_ctrl(method, socket_ctrl);
    BIO_meth_set_create(method, socket_create);
    BIO_meth_set_destroy(method, socket_destroy);
  });
  return method;
}

}  // namespace

BIO* new_socket_bio(int fd) {
  const BIO_METHOD* method = socket_method();
  if (method == nullptr) return nullptr;
  BIO* bio = BIO_new(method);
  if (bio != nullptr) state_of(bio)->fd = fd;
  return bio;
}

int socket_bio_last_error(BIO* bio) { return bio != nullptr ? state_of(bio)->last_error : 0; }

}  // namespace kv::siteinfo
