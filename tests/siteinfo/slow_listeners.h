// Listeners on 127.0.0.1 that never complete a TLS handshake: one that accepts and stays
// silent, one that trickles a byte now and then (each wait is short, the whole never ends).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace kv::testing {

inline int listen_on_loopback(uint16_t& port, int backlog = 16) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(fd, backlog);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  return fd;
}

// Accepts every connection and then writes `trickle` bytes one at a time, `every` apart (none
// when `trickle` is empty), until destroyed.
class SlowListener {
 public:
  SlowListener(std::vector<unsigned char> trickle, std::chrono::milliseconds every)
      : trickle_(std::move(trickle)), every_(every) {
    listener_ = listen_on_loopback(port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~SlowListener() {
    stopping_ = true;
    thread_.join();
    for (int fd : connections_) ::close(fd);
    ::close(listener_);
  }
  uint16_t port() const { return port_; }

 private:
  void serve() {
    std::size_t next = 0;
    auto last = std::chrono::steady_clock::now();
    while (!stopping_) {
      pollfd entry{listener_, POLLIN, 0};
      if (::poll(&entry, 1, 20) > 0) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) connections_.push_back(fd);
      }
      if (trickle_.empty() || std::chrono::steady_clock::now() - last < every_) continue;
      last = std::chrono::steady_clock::now();
      for (int fd : connections_) {
        ::send(fd, &trickle_[next % trickle_.size()], 1, MSG_NOSIGNAL);
      }
      ++next;
    }
  }

  std::vector<unsigned char> trickle_;
  std::chrono::milliseconds every_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::vector<int> connections_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace kv::testing
