// The probe's own TCP connection: a non-blocking socket whose every wait is bounded by a step
// limit and by the probe's overall deadline.
#pragma once

#include <chrono>
#include <vector>

#include "base/result.h"
#include "siteinfo/address_resolution.h"
#include "siteinfo/probe_limits.h"

namespace kv::siteinfo {

// Owns one socket descriptor; closes it when destroyed.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  int get() const { return fd_; }
  int release();

 private:
  int fd_ = -1;
};

// Connects to one address within `limit` (and the deadline); the system's description on failure,
// kProbeTimedOut when the deadline ends the attempt.
Result<Socket> connect_within(const SocketAddress& address, std::chrono::milliseconds limit, const Deadline& deadline);

// Tries each address in turn until one connects or the deadline passes; the last failure's text
// when none does. A name often has addresses a server does not listen on (say "::1" and
// "127.0.0.1" for "localhost"), so the first refusal is no answer.
Result<Socket> connect_to_any(const std::vector<SocketAddress>& addresses, std::chrono::milliseconds limit,
                              const Deadline& deadline);

enum class WaitFor { kRead, kWrite };

// Waits until the socket can be read or written, at most `limit` and never past the deadline;
// "read timed out" or "write timed out" after `limit`, kProbeTimedOut at the deadline.
Result<void> wait_for_socket(int fd, WaitFor what, std::chrono::milliseconds limit, const Deadline& deadline);

}  // namespace kv::siteinfo
