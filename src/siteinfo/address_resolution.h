// Name resolution for the probe, bounded by the probe's overall limit. The system resolver has no
// time limit of its own that the program controls, so it runs on a helper thread and the probe
// stops waiting for it at the deadline (the helper ends when the resolver does).
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/result.h"
#include "siteinfo/probe_limits.h"

namespace kv::siteinfo {

// One address to connect to, as the socket calls take it.
struct SocketAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;

  // "127.0.0.1:443" or "[::1]:443".
  std::string text() const;
  static SocketAddress from_text(const std::string& ip, uint16_t port);  // for tests; ip must be numeric
};

// Every address of `host` for a TCP connection to `port`, in the resolver's order; an error text
// on failure. Runs on a helper thread, so it must touch nothing but its arguments.
using Resolver = std::function<Result<std::vector<SocketAddress>>(const std::string& host, uint16_t port)>;

// The system resolver (getaddrinfo); failures give its description.
Result<std::vector<SocketAddress>> resolve_with_system(const std::string& host, uint16_t port);

// Runs `resolver` (the system's when empty) and waits at most until `deadline`; kProbeTimedOut
// when it has not answered by then, "no address" when it found none.
Result<std::vector<SocketAddress>> resolve_within(const Resolver& resolver, const std::string& host, uint16_t port,
                                                  const Deadline& deadline);

}  // namespace kv::siteinfo
