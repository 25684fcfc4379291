#include "main/single_instance/single_instance_listener.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace kv {

namespace {

using Clock = std::chrono::steady_clock;

// Only a process of the same user may open addresses in this user's browser.
bool peer_is_same_user(int fd) {
  const std::optional<uid_t> owner = peer_socket_owner(fd);
  return owner && *owner == ::geteuid();
}

}  // namespace

std::optional<std::string> read_handover_bytes(int fd, std::chrono::milliseconds deadline, std::size_t max_bytes) {
  const Clock::time_point end = Clock::now() + deadline;
  std::string bytes;
  char buffer[8192];
  while (bytes.size() < max_bytes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{fd, POLLIN, 0};
    const int rc = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (rc < 0 && errno == EINTR) continue;
    if (rc <= 0) return std::nullopt;
    const size_t want = std::min(sizeof buffer, max_bytes - bytes.size());
    const ssize_t n = ::recv(fd, buffer, want, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;  // the client ended its sending direction
    bytes.append(buffer, static_cast<size_t>(n));
  }
  return bytes;
}

ConnectionResult serve_handover_connection(SocketFd connection, const EventProxy& proxy, const ListenerOptions& options) {
  if (!peer_is_same_user(connection.get())) return ConnectionResult::kRefused;
  const std::optional<std::string> bytes = read_handover_bytes(connection.get(), options.deadline, options.request_max);
  if (!bytes) return ConnectionResult::kRefused;
  std::optional<HandoverRequest> request = parse_handover_request(*bytes, options.to_url);
  if (!request) return ConnectionResult::kRefused;
  if (request->key && *request->key != options.key) {
    ::send(connection.get(), kOtherProfileReply.data(), kOtherProfileReply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return ConnectionResult::kOther;
  }
  // "ok" only once the addresses are with the loop: without it the sender opens them itself.
  if (proxy.post(OpenFromSecondInstance{std::move(request->urls)})) return ConnectionResult::kLoopGone;
  ::send(connection.get(), kHandoverReply.data(), kHandoverReply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  return ConnectionResult::kServed;
}

void single_instance_listener_thread(EventProxy proxy, SocketFd listener, ListenerOptions options) {
  for (;;) {
    const int fd = ::accept4(listener.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      // A failed accept is skipped; a pause keeps a persistent failure (no descriptors left)
      // from spinning.
      if (errno != EINTR && errno != ECONNABORTED) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    if (serve_handover_connection(SocketFd(fd), proxy, options) == ConnectionResult::kLoopGone) return;
  }
}

}  // namespace kv
