// A minimal HTTP/1.1 server on 127.0.0.1 (port chosen by the system) for the end-to-end tests:
// it answers each request from a table of paths and remembers every request line.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kv::e2e {

class LocalHttpServer {
 public:
  // `pages`: path (without query) -> {content type, body}; any other path gets 404.
  explicit LocalHttpServer(std::map<std::string, std::pair<std::string, std::string>> pages)
      : pages_(std::move(pages)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~LocalHttpServer() {
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    if (thread_.joinable()) thread_.join();
  }

  // Extra header lines ("Name: value") sent with the answer for `path`.
  void set_headers(const std::string& path, std::vector<std::string> lines) {
    std::lock_guard lock(mutex_);
    headers_[path] = std::move(lines);
  }

  // The answer for `path` announces `missing` more bytes than it sends, then the connection
  // closes: a transfer cut short.
  void set_cut_short(const std::string& path, std::size_t missing) {
    std::lock_guard lock(mutex_);
    missing_[path] = missing;
  }

  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  // Waits until at least `times` request targets starting with `prefix` arrived; whether they did.
  bool wait_for_count(const std::string& prefix, std::size_t times, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] {
      std::size_t seen = 0;
      for (const auto& target : targets_) seen += target.rfind(prefix, 0) == 0;
      return seen >= times;
    });
  }

  // How many request targets starting with `prefix` arrived so far.
  std::size_t count(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    std::size_t seen = 0;
    for (const auto& target : targets_) seen += target.rfind(prefix, 0) == 0;
    return seen;
  }

  // Waits until a request target starting with `prefix` arrived; returns it, or empty text
  // when none came within `limit`.
  std::string wait_for(const std::string& prefix, std::chrono::seconds limit) {
    std::unique_lock lock(mutex_);
    std::string found;
    arrived_.wait_for(lock, limit, [&] {
      for (const auto& target : targets_) {
        if (target.rfind(prefix, 0) == 0) {
          found = target;
          return true;
        }
      }
      return false;
    });
    return found;
  }

 private:
  void serve() {
    while (!stopping_) {
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      answer(client);
      close(client);
    }
  }

  void answer(int client) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    const auto first_space = request.find(' ');
    const auto second_space = request.find(' ', first_space + 1);
    if (first_space == std::string::npos || second_space == std::string::npos) return;
    const std::string target = request.substr(first_space + 1, second_space - first_space - 1);
    const std::string path = target.substr(0, target.find('?'));
    std::string extra_headers;
    std::size_t missing = 0;
    {
      std::lock_guard lock(mutex_);
      targets_.push_back(target);
      if (const auto lines = headers_.find(path); lines != headers_.end()) {
        for (const auto& line : lines->second) extra_headers += line + "\r\n";
      }
      if (const auto cut = missing_.find(path); cut != missing_.end()) missing = cut->second;
    }
    arrived_.notify_all();
    const auto page = pages_.find(path);
    std::string response;
    if (page == pages_.end()) {
      response = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    } else {
      response = "HTTP/1.1 200 OK\r\nContent-Type: " + page->second.first + "\r\n" + extra_headers +
                 "Cache-Control: no-store\r\nContent-Length: " +
                 std::to_string(page->second.second.size() + missing) + "\r\nConnection: close\r\n\r\n" +
                 page->second.second;
    }
    send(client, response.data(), response.size(), MSG_NOSIGNAL);
  }

  std::map<std::string, std::pair<std::string, std::string>> pages_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> targets_;
  std::map<std::string, std::vector<std::string>> headers_;
  std::map<std::string, std::size_t> missing_;
};

// A page titled "Page <name>" that reports its load event to the server as /seen?p=<name>.
inline std::string seen_page(const std::string& name) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>Page " + name +
         "</title></head><body><script>addEventListener('load', function () { fetch('/seen?p=" + name +
         "'); });</script></body></html>";
}

}  // namespace kv::e2e
