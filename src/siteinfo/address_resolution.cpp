/*
 * Turns a host name into socket addresses without letting a slow resolver hold the caller past its
 * deadline. resolve_within starts a detached thread for the resolver and waits on a condition
 * variable in a block that both threads own. The thread stores its answer under the mutex and
 * signals; the caller moves the answer out or gives up. resolve_with_system is the default
 * resolver and copies getaddrinfo's list into SocketAddress values.
 */
#include "siteinfo/address_resolution.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

namespace kv::siteinfo {
namespace {

// What the helper thread hands back. Shared, because the prober may stop waiting and leave
// before the helper finishes.
struct PendingResolution {
  std::mutex mutex;
  std::condition_variable done;
  // Empty until the resolver has answered, with a failure as much as with addresses; guarded by
  // mutex.
  std::optional<Result<std::vector<SocketAddress>>> result;
};

}  // namespace

std::string SocketAddress::text() const {
  char host[INET6_ADDRSTRLEN] = "";
  if (storage.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&storage);
    inet_ntop(AF_INET6, &v6->sin6_addr, host, sizeof host);
    return "[" + std::string(host) + "]:" + std::to_string(ntohs(v6->sin6_port));
  }
  const auto* v4 = reinterpret_cast<const sockaddr_in*>(&storage);
  inet_ntop(AF_INET, &v4->sin_addr, host, sizeof host);
  return std::string(host) + ":" + std::to_string(ntohs(v4->sin_port));
}

SocketAddress SocketAddress::from_text(const std::string& ip, uint16_t port) {
  SocketAddress address;
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&address.storage);
  if (inet_pton(AF_INET6, ip.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    address.length = sizeof(sockaddr_in6);
    return address;
  }
  auto* v4 = reinterpret_cast<sockaddr_in*>(&address.storage);
  inet_pton(AF_INET, ip.c_str(), &v4->sin_addr);
  v4->sin_family = AF_INET;
  v4->sin_port = htons(port);
  address.length = sizeof(sockaddr_in);
  return address;
}

Result<std::vector<SocketAddress>> resolve_with_system(const std::string& host, uint16_t port) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Naming one socket type keeps getaddrinfo from listing an address once per type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) {
    // EAI_SYSTEM means the real reason is in errno.
    if (rc == EAI_SYSTEM) return make_error(std::error_code(errno, std::system_category()).message());
    return make_error(gai_strerror(rc));
  }
  std::vector<SocketAddress> addresses;
  for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
    if (a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress address;
    std::memcpy(&address.storage, a->ai_addr, a->ai_addrlen);
    address.length = a->ai_addrlen;
    addresses.push_back(address);
  }
  freeaddrinfo(found);
  return addresses;
}

Result<std::vector<SocketAddress>> resolve_within(const Resolver& resolver, const std::string& host, uint16_t port,
                                                  const Deadline& deadline) {
  auto pending = std::make_shared<PendingResolution>();
  Resolver resolve = resolver ? resolver : Resolver(resolve_with_system);
  try {
    // Everything is captured by value, because after a timeout the caller's arguments may be gone
    // while this thread still runs.
    std::thread([pending, resolve = std::move(resolve), host, port] {
      // Resolved before the lock is taken: wait_until must get the mutex back to return, so
      // holding it here would keep the caller past its deadline.
      Result<std::vector<SocketAddress>> result = resolve(host, port);
      std::lock_guard lock(pending->mutex);
      pending->result.emplace(std::move(result));
      pending->done.notify_all();
    }).detach();
  } catch (const std::system_error& error) {
    return make_error(error.code().message());
  }

  std::unique_lock lock(pending->mutex);
  // The predicate covers an answer stored before the wait begins, as well as spurious wake-ups.
  if (!pending->done.wait_until(lock, deadline.end(), [&] { return pending->result.has_value(); })) {
    return make_error(std::string(kProbeTimedOut));
  }
  Result<std::vector<SocketAddress>> result = std::move(*pending->result);
  // An empty list becomes an error, so a successful result holds at least one address.
  if (result.ok() && result->empty()) return make_error("no address");
  return result;
}

}  // namespace kv::siteinfo
