// The HTTP agent of every request to the update server and to the addresses its signed
// documents name (the new executable, extension packages): libcurl over HTTP/1.1, http and
// https only, the system's trusted roots, the user agent of http_user_agent().
//
//   HttpAgent agent = build_http_agent(std::chrono::seconds(20));
//   Result<HttpResponse> r = agent.get(update_base_url() + "/api/extensions", 4 << 20);
//   if (!r) ...r.error() is the client's description ("Timeout was reached", ...)
//   if (r->status != 200) ..."HTTP " + std::to_string(r->status)
//
// Every status is a response, never an error; the caller checks it. Redirects (301, 302, 303,
// 307, 308 with a Location) are followed up to 5 times, each target passing the address check
// when one is set (downloads use check_download_url, download_policy.h). Each address is read once,
// by the URL parser (a target relative to the address that answered), and what is fetched is that
// reading's serialisation, so the check and the connection see one host. Body size caps are
// counted while reading over every response of the call, redirect bodies included, so an endless
// body stops at the cap. The connection must be made within 15 seconds; the optional overall
// limit covers the whole call, redirects included.
//
// One agent serves one thread at a time (it keeps its connection for the next call); build one
// per worker.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kv {

namespace url {
class Url;
}

inline constexpr std::chrono::milliseconds kHttpConnectLimit{15'000};
inline constexpr int kHttpMaxRedirects = 5;

// The final response's status line and announced length, before its body.
struct HttpResponseHead {
  long status = 0;
  std::optional<uint64_t> content_length;  // none when the response announces none
  std::string url;                         // the address that answered, after redirects (serialised)
};

struct HttpResponse {
  HttpResponseHead head;
  std::string body;
  long status() const { return head.status; }
};

// Receives a streamed response: the head once, then the body in chunks of at most 65,536
// bytes. An error returned from either ends the transfer and becomes the call's result.
class HttpBodySink {
 public:
  virtual ~HttpBodySink() = default;
  virtual Result<void> on_head(const HttpResponseHead& head) = 0;
  virtual Result<void> on_chunk(std::string_view bytes) = 0;
};

class HttpAgent {
 public:
  explicit HttpAgent(std::optional<std::chrono::milliseconds> time_limit);
  ~HttpAgent();
  HttpAgent(HttpAgent&&) noexcept;
  HttpAgent& operator=(HttpAgent&&) noexcept;

  // Every address the call goes to, the first and each redirect target, must pass `check`, which
  // sees the parsed address that is then fetched; its error is the call's result and nothing is
  // fetched from that address.
  void set_address_check(std::function<Result<void>(const url::Url& url)> check);
  // Ends a transfer that moves fewer than `bytes` body bytes in any `window` with the error
  // "transfer stalled"; for calls without an overall limit, so a silent server cannot hold one
  // forever.
  void set_stall_limit(uint64_t bytes, std::chrono::milliseconds window);

  // GET with the body collected; more than `max_body_bytes` fails with "response too large", and
  // "invalid URL" when the URL parser refuses `url`.
  Result<HttpResponse> get(const std::string& url, uint64_t max_body_bytes);
  // GET with the final response handed to `sink` (redirect bodies are counted, then dropped); the
  // same cap.
  Result<HttpResponseHead> get_streamed(const std::string& url, uint64_t max_body_bytes, HttpBodySink& sink);

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A new agent; `time_limit` bounds each whole call, none for no overall limit.
HttpAgent build_http_agent(std::optional<std::chrono::milliseconds> time_limit);

}  // namespace kv
