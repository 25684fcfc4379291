/*
 * Makes non-blocking TCP connections and waits on them with poll. wait_events does the waiting
 * under two bounds, the step's limit and the probe's deadline, and reports which one ended it.
 * connect_within and wait_for_socket turn that into error texts, with kProbeTimedOut kept for the
 * deadline. connect_to_any relies on that text to tell a probe that is out of time from an address
 * that merely failed.
 */
#include "siteinfo/tcp_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>

namespace kv::siteinfo {
namespace {

std::string system_text(int error) { return std::error_code(error, std::system_category()).message(); }

// How a wait ended; a poll failure leaves its errno in `error`.
enum class Waited { kReady, kLimit, kDeadline, kError };

// Polls for `events` for at most `limit`, never past the deadline.
Waited wait_events(int fd, short events, std::chrono::milliseconds limit, const Deadline& deadline, int& error) {
  // Fixed once before the loop, so an interrupted poll does not start the limit afresh.
  const auto step_end = Deadline::Clock::now() + limit;
  for (;;) {
    const auto now = Deadline::Clock::now();
    // Tested before the step limit: when both have run out, the caller must learn that the whole
    // probe is over.
    if (now >= deadline.end()) return Waited::kDeadline;
    if (now >= step_end) return Waited::kLimit;
    const auto until = std::min(step_end, deadline.end());
    // Rounded up, because 0.4 ms left would truncate to a poll timeout of 0 and the loop would
    // spin; as 1 ms it sleeps.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(until - now);
    pollfd entry{fd, events, 0};
    // The cap keeps the value within int. With 150 s left, the loop polls for 60, 60 and then 30
    // s.
    const int rc = ::poll(&entry, 1, static_cast<int>(std::min<long long>(wait.count(), 60000)));
    // Also true for a socket error or hang-up, which poll reports unasked; the caller's next call
    // on the socket finds the cause.
    if (rc > 0) return Waited::kReady;
    if (rc < 0 && errno != EINTR) {
      error = errno;
      return Waited::kError;
    }
  }
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  // Without this test a self-move would close the very descriptor it is meant to keep.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

// The caller must now close the descriptor; the -1 left behind keeps the destructor from closing
// it a second time.
int Socket::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

Result<Socket> connect_within(const SocketAddress& address, std::chrono::milliseconds limit, const Deadline& deadline) {
  Socket socket(::socket(address.storage.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (socket.get() < 0) return make_error(system_text(errno));
  if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address.storage), address.length) == 0) {
    return socket;
  }
  // EINPROGRESS is the usual answer of a non-blocking connect: the attempt goes on, and the socket
  // turns writable once it has succeeded or failed.
  if (errno != EINPROGRESS) return make_error(system_text(errno));
  int error = 0;
  switch (wait_events(socket.get(), POLLOUT, limit, deadline, error)) {
    case Waited::kDeadline:
      return make_error(std::string(kProbeTimedOut));
    case Waited::kLimit:
      // Differs from kProbeTimedOut, so connect_to_any moves on to the next address.
      return make_error(system_text(ETIMEDOUT));
    case Waited::kError:
      return make_error(system_text(error));
    case Waited::kReady:
      break;
  }
  socklen_t length = sizeof error;
  // Writable does not mean connected. SO_ERROR holds the outcome: 0 for a connection, ECONNREFUSED
  // for a port nobody listens on.
  if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) != 0) return make_error(system_text(errno));
  if (error != 0) return make_error(system_text(error));
  return socket;
}

Result<Socket> connect_to_any(const std::vector<SocketAddress>& addresses, std::chrono::milliseconds limit,
                              const Deadline& deadline) {
  // Returned unchanged when the list is empty.
  std::string last_error = "no address";
  for (const SocketAddress& address : addresses) {
    if (deadline.passed()) return make_error(std::string(kProbeTimedOut));
    Result<Socket> socket = connect_within(address, limit, deadline);
    if (socket.ok()) return socket;
    if (socket.error() == kProbeTimedOut) return socket;
    last_error = socket.error();
  }
  return make_error(last_error);
}

Result<void> wait_for_socket(int fd, WaitFor what, std::chrono::milliseconds limit, const Deadline& deadline) {
  int error = 0;
  switch (wait_events(fd, what == WaitFor::kRead ? POLLIN : POLLOUT, limit, deadline, error)) {
    case Waited::kReady:
      return ok_result();
    case Waited::kDeadline:
      return make_error(std::string(kProbeTimedOut));
    case Waited::kLimit:
      return make_error(what == WaitFor::kRead ? "read timed out" : "write timed out");
    case Waited::kError:
      break;
  }
  return make_error(system_text(error));
}

}  // namespace kv::siteinfo
