// Loopback TCP sockets of the single-instance handshake: an owning descriptor, listening,
// connecting with a time limit, and the owner of the socket at the other end of a connection.
// Every socket is close-on-exec, so a relaunched browser never inherits one. Any thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace kv {

// Owns one file descriptor; closes it when destroyed.
class SocketFd {
 public:
  SocketFd() = default;
  explicit SocketFd(int fd) : fd_(fd) {}
  SocketFd(SocketFd&& other) noexcept : fd_(other.release()) {}
  SocketFd& operator=(SocketFd&& other) noexcept;
  SocketFd(const SocketFd&) = delete;
  SocketFd& operator=(const SocketFd&) = delete;
  ~SocketFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  void reset();

 private:
  int fd_ = -1;
};

// An IPv4 TCP endpoint: the address as stored in sockaddr_in (network order) and the port in
// host order.
struct TcpEndpoint {
  uint32_t address = 0;
  uint16_t port = 0;
  bool operator==(const TcpEndpoint&) const = default;
};

// A socket bound to 127.0.0.1:`port` and listening with `backlog`.
Result<SocketFd> listen_on_loopback(uint16_t port, int backlog);

// A blocking socket connected to 127.0.0.1:`port`, or an error when that takes longer than
// `timeout`.
Result<SocketFd> connect_to_loopback(uint16_t port, std::chrono::milliseconds timeout);

// connect_to_loopback's error when the kernel refused the connection: nothing listens on the
// port. A time-out instead may be a listener whose backlog is full.
inline constexpr std::string_view kConnectionRefused = "connect: connection refused";

// Both ends of a connected socket.
Result<TcpEndpoint> local_endpoint(int fd);
Result<TcpEndpoint> remote_endpoint(int fd);

// The owner's user id of the socket listed in a kernel TCP table text (/proc/net/tcp format)
// with this local and remote endpoint; none when no line has that pair.
std::optional<uid_t> find_tcp_socket_owner(std::string_view table, TcpEndpoint local, TcpEndpoint remote);

// The owner's user id of the socket at the other end of connected loopback socket `fd`, from
// /proc/net/tcp; none when it cannot be found.
std::optional<uid_t> peer_socket_owner(int fd);

// The owner's user id of the socket listening on `port` that a connection to 127.0.0.1 reaches
// (the LISTEN row bound to 127.0.0.1 or to any address) in a kernel TCP table text; none when no
// row listens there or two such rows disagree. A connection still waiting in the backlog has no
// owner of its own yet (some kernels list it as uid 0), the listening socket always has.
std::optional<uid_t> find_listener_owner(std::string_view table, uint16_t port);

// The same from /proc/net/tcp.
std::optional<uid_t> loopback_listener_owner(uint16_t port);

}  // namespace kv
