/*
 * Answers HTTP requests over plain sockets, with an acceptor thread that starts one thread per
 * client. Each of these reads one request head, records it, wakes threads waiting on the records,
 * copies the matching route and writes the answer from that copy. One mutex guards the routes, the
 * records and the stop flag, and is not held while socket data is sent or received. Destruction
 * raises the flag first, then ends the acceptor, then joins the connection threads, so a wait
 * inside an answer has to notice the flag.
 */
#include "support/test_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace kv::testing {

namespace {

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

// One send may take only part of the data, so the rest is offered again until nothing is left.
// MSG_NOSIGNAL turns a client that has left into a false result instead of a SIGPIPE that would
// end the test process.
bool send_all(int client, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = send(client, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Reads the request head; none when the client left first.
std::optional<HttpRequestRecord> read_request(int client) {
  std::string head;
  char buffer[4096];
  // The whole head is searched after each read, so a blank line split between two reads is still
  // found.
  while (head.find("\r\n\r\n") == std::string::npos) {
    const ssize_t n = recv(client, buffer, sizeof buffer, 0);
    if (n <= 0 || head.size() > 65536) return std::nullopt;
    head.append(buffer, static_cast<std::size_t>(n));
  }
  HttpRequestRecord record;
  std::size_t line_end = head.find("\r\n");
  const std::string request_line = head.substr(0, line_end);
  const std::size_t first = request_line.find(' ');
  const std::size_t second = request_line.find(' ', first + 1);
  // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, which gives the target "/a?b=1" and the
  // path "/a". A line with fewer than two spaces is dropped unanswered and unrecorded.
  if (first == std::string::npos || second == std::string::npos) return std::nullopt;
  record.method = request_line.substr(0, first);
  record.target = request_line.substr(first + 1, second - first - 1);
  record.path = record.target.substr(0, record.target.find('?'));
  for (std::size_t start = line_end + 2; start < head.size();) {
    const std::size_t end = head.find("\r\n", start);
    if (end == std::string::npos || end == start) break;
    const std::string line = head.substr(start, end - start);
    const std::size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::size_t value = colon + 1;
      while (value < line.size() && line[value] == ' ') ++value;
      // A repeated header keeps its last value.
      record.headers[lower(line.substr(0, colon))] = line.substr(value);
    }
    start = end + 2;
  }
  return record;
}

}  // namespace

std::string HttpRequestRecord::header(const std::string& lower_name) const {
  const auto found = headers.find(lower_name);
  return found == headers.end() ? std::string() : found->second;
}

TestHttpServer::TestHttpServer(const std::string& listen_address) : address_(listen_address) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  socklen_t length = sizeof address;
  // The port is still zero here, so bind picks a free one and getsockname reads it back. On
  // failure port_ stays 0, which listening() reports, and no thread starts.
  if (listener_ < 0 || inet_pton(AF_INET, address_.c_str(), &address.sin_addr) != 1 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 64) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return;
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { accept_loop(); });
}

TestHttpServer::~TestHttpServer() {
  {
    // Setting the flag under the mutex keeps a waiter from missing the notification between
    // testing the flag and going to sleep.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  if (listener_ >= 0) {
    // Wakes the acceptor out of a blocking accept4, which would otherwise hold up the join below.
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
  }
  if (acceptor_.joinable()) acceptor_.join();
  // Only the acceptor adds to this list, so once it has ended the list can be walked without the
  // lock.
  for (std::thread& connection : connections_) connection.join();
}

std::string TestHttpServer::origin() const { return "http://" + address_ + ":" + std::to_string(port_); }
std::string TestHttpServer::url(const std::string& path) const { return origin() + path; }

void TestHttpServer::set(const std::string& path, HttpRoute route) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(route);
}

void TestHttpServer::remove(const std::string& path) {
  std::lock_guard lock(mutex_);
  routes_.erase(path);
}

std::vector<HttpRequestRecord> TestHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::size_t TestHttpServer::count(const std::string& path) const {
  std::lock_guard lock(mutex_);
  return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(),
                                                [&](const HttpRequestRecord& r) { return r.path == path; }));
}

// Checks the count at once and again whenever serve() records a request, so requests that arrived
// before the call count too.
bool TestHttpServer::wait_for(const std::string& path, std::size_t times, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] {
    return static_cast<std::size_t>(std::count_if(requests_.begin(), requests_.end(), [&](const HttpRequestRecord& r) {
             return r.path == path;
           })) >= times;
  });
}

void TestHttpServer::accept_loop() {
  for (;;) {
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // Held while the flag is tested and the thread is added, so no connection is started once
    // stopping has been seen.
    std::lock_guard lock(mutex_);
    if (stopping_) {
      if (client >= 0) close(client);
      return;
    }
    if (client < 0) continue;
    connections_.emplace_back([this, client] {
      serve(client);
      close(client);
    });
  }
}

// Returns a copy, so a test may replace or remove the route while an answer is still being sent
// from it.
std::optional<HttpRoute> TestHttpServer::route_for(const std::string& path) const {
  std::lock_guard lock(mutex_);
  const auto found = routes_.find(path);
  if (found == routes_.end()) return std::nullopt;
  return found->second;
}

bool TestHttpServer::pause(std::chrono::milliseconds duration) const {
  std::unique_lock lock(mutex_);
  // Recorded requests notify the same condition variable; the predicate sends the sleeper back to
  // waiting unless the server is stopping.
  return !changed_.wait_for(lock, duration, [this] { return stopping_; });
}

// Keeps a stalled connection open, sending nothing, until the client closes it or the server
// stops.
void TestHttpServer::hold_until_closed(int client) const {
  for (;;) {
    // The short timeout matters because the destructor does not touch client sockets: the flag is
    // looked at about every 50 ms.
    pollfd watch{client, POLLIN | POLLRDHUP, 0};
    if (poll(&watch, 1, 50) > 0) {
      char byte;
      if (recv(client, &byte, 1, MSG_DONTWAIT) <= 0) return;
    }
    std::lock_guard lock(mutex_);
    if (stopping_) return;
  }
}

void TestHttpServer::serve(int client) {
  std::optional<HttpRequestRecord> request = read_request(client);
  if (!request) return;
  const std::string path = request->path;
  {
    std::lock_guard lock(mutex_);
    // The record is moved away, so the path was copied first. Recording comes before any delay, so
    // wait_for() can return while the answer is still pending.
    requests_.push_back(std::move(*request));
  }
  changed_.notify_all();
  std::optional<HttpRoute> route = route_for(path);
  if (!route) route = HttpRoute::with_body("").with_status(404);
  if (route->delay.count() > 0 && !pause(route->delay)) return;
  int status = route->status;
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n";
  if (status != 204) head += "Content-Type: " + route->content_type + "\r\n";
  if (route->redirect_to) head += "Location: " + *route->redirect_to + "\r\n";
  for (const std::string& line : route->headers) head += line + "\r\n";
  if (!route->omit_content_length && status != 204) {
    // With a 10-byte body and an announced length of 20, the client sees the transfer end 10 bytes
    // short.
    head += "Content-Length: " + std::to_string(route->content_length.value_or(route->body.size())) + "\r\n";
  }
  head += "Cache-Control: no-store\r\nConnection: close\r\n\r\n";
  if (!send_all(client, head.data(), head.size())) return;
  // A stall point beyond the body is capped: 1000 with a 300-byte body sends 300 bytes, then still
  // stalls.
  const std::size_t sent = route->stall_after ? std::min<std::size_t>(*route->stall_after, route->body.size())
                                              : route->body.size();
  if (!send_all(client, route->body.data(), sent)) return;
  if (route->stall_after) hold_until_closed(client);
  // One copy has already gone out. An empty body is excluded because it would loop without sending
  // anything, and so never notice that the client left.
  while (route->repeat_forever && !route->body.empty()) {
    if (route->repeat_pause.count() > 0 && !pause(route->repeat_pause)) return;
    {
      // With no pause between copies, this is the check that lets the destructor end the loop.
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    if (!send_all(client, route->body.data(), route->body.size())) return;
  }
}

}  // namespace kv::testing
