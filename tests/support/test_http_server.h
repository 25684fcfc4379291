// A loopback HTTP/1.1 server for tests: it listens on 127.0.0.1 (or another loopback address
// given, such as 127.0.0.2, to stand for a second host) at a port the system picks and
// answers each GET from a table of routes, one thread per connection, so one slow or stalled
// answer holds up no other. Every request is recorded. Lives in the test; routes may change
// while it runs.
//
//   kv::testing::TestHttpServer server;
//   server.set("/api/extensions", HttpRoute::with_body(catalog_json));
//   server.set("/pkg.zip", HttpRoute::with_body(bytes).with_headers({"X-Test: 1"}).with_delay(200ms));
//   server.set("/slow", HttpRoute::with_body(big).stalling_after(1000));  // 1000 bytes, then silence
//   server.set("/old", HttpRoute::redirect("/new"));
//   server.set("/flood", HttpRoute::redirect("/new").with_body("x").endless());  // body never ends
//   server.set("/down", HttpRoute::with_body("").with_status(503));
//   agent.get(server.url("/api/extensions"), ...);
//   server.count("/api/extensions") == 1; server.requests()[0].header("user-agent")
//
// Any path without a route gets 404 with an empty body. Routes match the path without the query.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kv::testing {

struct HttpRoute {
  int status = 200;
  std::string body;
  // Extra header lines, "Name: value" each.
  std::vector<std::string> headers;
  std::string content_type = "application/octet-stream";
  // Waits this long before sending anything.
  std::chrono::milliseconds delay{0};
  // The Content-Length announced; none means the body's size. Announcing more than is sent
  // makes a transfer cut short when the connection closes.
  std::optional<uint64_t> content_length;
  // Sends no Content-Length; the body ends when the connection closes.
  bool omit_content_length = false;
  // Sends only this many body bytes, then holds the connection open without sending more until
  // the client leaves or the server stops: a stalled transfer.
  std::optional<uint64_t> stall_after;
  // A redirect: status 302 (unless `status` says another) with this Location.
  std::optional<std::string> redirect_to;
  // Sends `body` again and again, with `repeat_pause` between copies, until the client leaves
  // or the server stops: a body that never ends (no Content-Length is sent).
  bool repeat_forever = false;
  std::chrono::milliseconds repeat_pause{0};

  // Builders, for one-line routes: HttpRoute::with_body("x").with_status(500).with_delay(2s).
  static HttpRoute with_body(std::string bytes) {
    HttpRoute route;
    route.body = std::move(bytes);
    return route;
  }
  static HttpRoute redirect(std::string location, int code = 302) {
    HttpRoute route;
    route.status = code;
    route.redirect_to = std::move(location);
    return route;
  }
  HttpRoute with_status(int code) && { status = code; return std::move(*this); }
  HttpRoute with_headers(std::vector<std::string> lines) && { headers = std::move(lines); return std::move(*this); }
  HttpRoute with_content_type(std::string type) && { content_type = std::move(type); return std::move(*this); }
  HttpRoute with_delay(std::chrono::milliseconds wait) && { delay = wait; return std::move(*this); }
  HttpRoute announcing(uint64_t length) && { content_length = length; return std::move(*this); }
  HttpRoute without_length() && { omit_content_length = true; return std::move(*this); }
  HttpRoute stalling_after(uint64_t bytes) && { stall_after = bytes; return std::move(*this); }
  HttpRoute endless(std::chrono::milliseconds pause = std::chrono::milliseconds(0)) && {
    repeat_forever = true;
    omit_content_length = true;
    repeat_pause = pause;
    return std::move(*this);
  }
};

struct HttpRequestRecord {
  std::string method;
  std::string target;  // path with query
  std::string path;    // without query
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string header(const std::string& lower_name) const;
};

class TestHttpServer {
 public:
  // `address`: the IPv4 loopback address to listen on.
  explicit TestHttpServer(const std::string& address = "127.0.0.1");
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  bool listening() const { return port_ != 0; }
  int port() const { return port_; }
  // "http://<address>:<port>" and that followed by `path`.
  std::string origin() const;
  std::string url(const std::string& path) const;

  void set(const std::string& path, HttpRoute route);
  void remove(const std::string& path);

  std::vector<HttpRequestRecord> requests() const;
  // How many requests for `path` (query ignored) arrived.
  std::size_t count(const std::string& path) const;
  // Waits until at least `times` requests for `path` arrived; whether they did within `limit`.
  bool wait_for(const std::string& path, std::size_t times, std::chrono::milliseconds limit) const;

 private:
  void accept_loop();
  void serve(int client);
  std::optional<HttpRoute> route_for(const std::string& path) const;
  // Sleeps up to `duration`; false when the server is stopping.
  bool pause(std::chrono::milliseconds duration) const;
  void hold_until_closed(int client) const;

  std::string address_;
  int listener_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  bool stopping_ = false;
  std::map<std::string, HttpRoute> routes_;
  std::vector<HttpRequestRecord> requests_;
  std::vector<std::thread> connections_;
  std::thread acceptor_;
};

}  // namespace kv::testing
