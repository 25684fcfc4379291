// A tiny HTTP/1.1 server on 127.0.0.1 (port 0) for the engine tests: one blocking thread, one
// request per connection, answers from a handler. Records every request it saw.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <strings.h>
#include <thread>
#include <utility>
#include <vector>

namespace kv::platform::testing {

// Answers plain HTTP requests on the loopback address from a thread of its own, so a test can
// point a web view at it. The constructor binds and starts the thread, which takes one connection
// at a time, parses the request's head, records it under a mutex, calls the handler and writes the
// reply. The handler thus runs on the server's thread, and data it shares with the test needs its
// own synchronisation.
struct HttpRequest {
  std::string method;
  std::string path;
  std::vector<std::pair<std::string, std::string>> headers;

  // Names match without regard to case and the first match wins. A missing header gives an empty
  // string, the same as an empty value.
  std::string header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
      if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    }
    return {};
  }
};

struct HttpReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

class LocalHttpServer {
 public:
  using Handler = std::function<HttpReply(const HttpRequest&)>;

  explicit LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listen_fd_, 16);
    socklen_t length = sizeof address;
    // Port 0 lets the kernel choose a free port; this reads the choice back for url().
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, when the socket listens and the members declared after thread_ exist too.
    thread_ = std::thread([this] { serve(); });
  }

  ~LocalHttpServer() {
    // The order matters: the thread must have left serve() before its listening socket is closed.
    stop_ = true;
    thread_.join();
    close(listen_fd_);
  }

  int port() const { return port_; }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::vector<HttpRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd poll_fd{listen_fd_, POLLIN, 0};
      // The 50 ms limit brings the loop back to stop_ when no client connects, so the destructor's
      // join can finish.
      if (poll(&poll_fd, 1, 50) <= 0) continue;
      const int client = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      answer(client);
      close(client);
    }
  }

  void answer(int client) {
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      pollfd poll_fd{client, POLLIN, 0};
      if (poll(&poll_fd, 1, 5000) <= 0) return;
      const ssize_t n = read(client, buffer, sizeof buffer);
      if (n <= 0) return;
      head.append(buffer, static_cast<size_t>(n));
    }
    HttpRequest request = parse(head);
    {
      // Recorded before the reply goes out, so a test that has seen the page finds its request in
      // requests().
      std::lock_guard lock(mutex_);
      requests_.push_back(request);
    }
    const HttpReply reply = handler_(request);
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Status\r\n";
    for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
    out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
    out += reply.body;
    size_t sent = 0;
    while (sent < out.size()) {
      // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a closed
      // connection into an error instead of a SIGPIPE that would end the test process.
      const ssize_t n = send(client, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  }

  static HttpRequest parse(const std::string& head) {
    HttpRequest request;
    size_t line_end = head.find("\r\n");
    const std::string first = head.substr(0, line_end);
    const size_t space1 = first.find(' ');
    const size_t space2 = first.find(' ', space1 + 1);
    request.method = first.substr(0, space1);
    // For "GET /set HTTP/1.1" the blanks are at 3 and 8, so the path is the 4 characters from
    // position 4: "/set".
    request.path = first.substr(space1 + 1, space2 - space1 - 1);
    size_t pos = line_end + 2;
    while (pos < head.size()) {
      line_end = head.find("\r\n", pos);
      // An empty line, found where the next header would start, ends the headers.
      if (line_end == std::string::npos || line_end == pos) break;
      const std::string line = head.substr(pos, line_end - pos);
      const size_t colon = line.find(':');
      if (colon != std::string::npos) {
        size_t value_start = colon + 1;
        while (value_start < line.size() && line[value_start] == ' ') ++value_start;
        request.headers.emplace_back(line.substr(0, colon), line.substr(value_start));
      }
      pos = line_end + 2;
    }
    return request;
  }

  Handler handler_;
  int listen_fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<HttpRequest> requests_;
};

}  // namespace kv::platform::testing
