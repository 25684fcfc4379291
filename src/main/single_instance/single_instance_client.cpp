#include "main/single_instance/single_instance_client.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "main/single_instance/single_instance_protocol.h"

namespace kv {

namespace {

void set_timeouts(int fd, std::chrono::milliseconds timeout) {
  timeval value{};
  value.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  value.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &value, sizeof value);
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &value, sizeof value);
}

bool send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads until the listener closes, 16 bytes arrived, or an error or time-out; what arrived
// before an error still counts.
std::string read_reply(int fd) {
  std::string reply;
  char buffer[kHandoverReplyMaxBytes];
  while (reply.size() < kHandoverReplyMaxBytes) {
    const ssize_t n = ::recv(fd, buffer, kHandoverReplyMaxBytes - reply.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    reply.append(buffer, static_cast<size_t>(n));
  }
  return reply;
}

// Loopback is shared by every user of the machine: the addresses go only to a listener of
// this user, never to whatever program of another user holds the port. The listening socket is
// asked, not the connection: until the listener accepts it, the connection's own entry may not
// name its owner yet.
bool listener_is_ours(uint16_t port) {
  const std::optional<uid_t> owner = loopback_listener_owner(port);
  return owner && *owner == ::geteuid();
}

}  // namespace

bool try_hand_over(const std::vector<std::string>& urls, const HandshakeOptions& options) {
  Result<SocketFd> connection = connect_to_loopback(options.port, options.connect_timeout);
  if (!connection) return false;
  const int fd = connection->get();
  set_timeouts(fd, options.io_timeout);
  if (!listener_is_ours(options.port)) return false;
  if (!send_all(fd, handover_request(urls))) return false;
  ::shutdown(fd, SHUT_WR);
  return is_handover_accepted(read_reply(fd));
}

SingleInstanceStart single_instance_handshake(const std::vector<std::string>& urls, const HandshakeOptions& options) {
  const int tries = options.after_restart ? kBindTriesAfterRestart : kBindTries;
  for (int attempt = 1; attempt <= tries; ++attempt) {
    Result<SocketFd> listener = listen_on_loopback(options.port, kListenBacklog);
    if (listener) return {SingleInstanceRole::kListening, std::move(*listener)};
    if (!options.after_restart && try_hand_over(urls, options)) return {SingleInstanceRole::kHandedOver, {}};
    if (attempt < tries) std::this_thread::sleep_for(options.pause);
  }
  return {SingleInstanceRole::kStandalone, {}};
}

}  // namespace kv
