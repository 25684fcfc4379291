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

struct Reply {
  std::string bytes;
  bool closed = false;  // the listener closed the connection (rather than an error or time-out)
};

// Reads until the listener closes, 16 bytes arrived, or an error or time-out; what arrived
// before an error still counts.
Reply read_reply(int fd) {
  Reply reply;
  char buffer[kHandoverReplyMaxBytes];
  while (reply.bytes.size() < kHandoverReplyMaxBytes) {
    const ssize_t n = ::recv(fd, buffer, kHandoverReplyMaxBytes - reply.bytes.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    reply.closed = n == 0;
    if (n <= 0) break;
    reply.bytes.append(buffer, static_cast<size_t>(n));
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

enum class Exchange { kNoListener, kNotOurs, kFailed, kReplied };

// Connects, sends `request`, ends the sending direction and reads the reply.
Exchange exchange(uint16_t port, std::string_view request, const HandshakeOptions& options, Reply& reply) {
  Result<SocketFd> connection = connect_to_loopback(port, options.connect_timeout);
  // No listening socket at all is a free place in the sequence, not a browser that is slow. A
  // refusal says so at once; only a connection that timed out needs the kernel's table, which
  // costs milliseconds to read, on every port of the walk.
  if (!connection) {
    if (connection.error() == kConnectionRefused) return Exchange::kNoListener;
    return loopback_listener_owner(port) ? Exchange::kFailed : Exchange::kNoListener;
  }
  const int fd = connection->get();
  set_timeouts(fd, options.io_timeout);
  if (!listener_is_ours(port)) return Exchange::kNotOurs;
  if (!send_all(fd, request)) return Exchange::kFailed;
  ::shutdown(fd, SHUT_WR);
  reply = read_reply(fd);
  return Exchange::kReplied;
}

}  // namespace

HandOver try_hand_over(const std::vector<std::string>& urls, uint16_t port, const HandshakeOptions& options,
                       bool earlier_builds_meet_here) {
  Reply reply;
  switch (exchange(port, keyed_handover_request(options.key, urls), options, reply)) {
    case Exchange::kNoListener:
      return HandOver::kNoListener;
    case Exchange::kNotOurs:
      return HandOver::kOtherProfile;
    case Exchange::kFailed:
      return HandOver::kNoAnswer;
    case Exchange::kReplied:
      break;
  }
  if (is_handover_accepted(reply.bytes)) return HandOver::kHandedOver;
  // A listener of this build replies to every request of its own user before it closes; a
  // time-out is a listener that is not serving yet (or hung).
  if (!reply.closed || !reply.bytes.empty()) {
    return reply.closed ? HandOver::kOtherProfile : HandOver::kNoAnswer;
  }
  // Closed without a word: a listener of an earlier build, which refuses the keyed form. On any
  // other port than the profile's first it serves another folder.
  if (!earlier_builds_meet_here) return HandOver::kOtherProfile;
  if (exchange(port, handover_request(urls), options, reply) == Exchange::kReplied &&
      is_handover_accepted(reply.bytes)) {
    return HandOver::kHandedOver;
  }
  return HandOver::kNoAnswer;
}

SingleInstanceStart single_instance_handshake(const std::vector<std::string>& urls, const HandshakeOptions& options) {
  const int tries = options.after_restart ? kBindTriesAfterRestart : kBindTries;
  SingleInstanceStart start;
  for (int attempt = 1; attempt <= tries; ++attempt) {
    SocketFd kept;
    start.unanswered = false;
    for (size_t i = 0; i < options.ports.size(); ++i) {
      const uint16_t port = options.ports[i];
      if (!kept.valid()) {
        if (Result<SocketFd> bound = listen_on_loopback(port, kListenBacklog)) {
          kept = std::move(*bound);
          // The relaunched browser never forwards: the first free port is its own.
          if (options.after_restart) break;
          continue;
        }
      }
      if (options.after_restart) continue;
      switch (try_hand_over(urls, port, options, i == 0)) {
        case HandOver::kHandedOver:
          return {SingleInstanceRole::kHandedOver, {}, false};
        case HandOver::kNoAnswer:
          start.unanswered = true;
          break;
        case HandOver::kOtherProfile:
        case HandOver::kNoListener:
          break;
      }
    }
    if (kept.valid() && !start.unanswered) return {SingleInstanceRole::kListening, std::move(kept), false};
    if (attempt < tries) std::this_thread::sleep_for(options.pause);
  }
  start.role = SingleInstanceRole::kStandalone;
  return start;
}

}  // namespace kv
