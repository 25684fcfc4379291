// libcurl under the agent, opened on first use (base/net/curl_library.h). Redirects are followed here rather than by curl, so that each target
// can be checked before anything is fetched from it and redirect bodies never reach a sink.
// Every address, the first and each redirect target, is read once, by the URL parser; curl is
// handed that reading's serialisation, so the host the check saw is the host curl connects to.
#include "update/http_agent.h"

#include <charconv>
#include <cstring>

#include "base/net/curl_library.h"
#include "base/url/url.h"
#include "update/build_constants.h"

namespace kv {

namespace {

// A long because curl's variadic setopt reads numeric options as long.
constexpr long kReceiveBufferBytes = 65'536;

using Clock = std::chrono::steady_clock;

struct CurlDeleter {
  // Travels with the handle, since cleanup goes through the loaded library. It may stay null while
  // the handle is null: unique_ptr does not call its deleter then.
  const CurlLibrary* curl = nullptr;
  void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};

bool is_redirect_status(long status) {
  // Other 3xx answers, such as 304, count as final responses and go to the sink.
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The value of header line `line` when its name is `name` (ASCII case-insensitive).
std::optional<std::string_view> header_value(std::string_view line, std::string_view name) {
  // The size test comes first so that the colon can be looked up at name.size(). Only the line is
  // folded, so `name` must be given in lower case: "Location: /a\r\n" with "location" gives "/a".
  if (line.size() <= name.size() || line[name.size()] != ':') return std::nullopt;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char a = line[i] >= 'A' && line[i] <= 'Z' ? static_cast<char>(line[i] + 32) : line[i];
    if (a != name[i]) return std::nullopt;
  }
  std::string_view value = line.substr(name.size() + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ' ||
                            value.back() == '\t')) {
    value.remove_suffix(1);
  }
  return value;
}

// One hop: one request and its response, as the callbacks see it.
struct Transfer {
  HttpBodySink* sink = nullptr;
  uint64_t max_body_bytes = 0;
  // Body bytes of every response of the call so far, redirect bodies included: the cap holds
  // for the whole call, so an endless redirect body ends at it too.
  uint64_t* received = nullptr;
  long status = 0;
  std::optional<std::string> location;
  bool redirecting = false;  // the final head says: follow, drop the body
  bool head_done = false;
  // Stays empty when the header is absent or not a plain number; the body limit then rests on
  // on_body alone.
  std::optional<uint64_t> content_length;
  std::string url;
  std::optional<std::string> failure;  // ours, wins over curl's code
  // Stall watch: the last time at least `stall_bytes` had moved since the one before.
  uint64_t stall_bytes = 0;
  std::chrono::milliseconds stall_window{0};
  Clock::time_point mark_time = Clock::now();
  uint64_t mark_bytes = 0;
};

// Keeps the first failure, which is the cause of whatever follows, and returns false so that a
// caller can return the call itself.
bool fail(Transfer& t, std::string text) {
  if (!t.failure) t.failure = std::move(text);
  return false;
}

// The end of one response's header block: an interim 1xx starts over, a redirect is noted,
// the final head goes to the sink.
bool finish_head(Transfer& t) {
  if (t.status < 200) {
    t.location.reset();
    t.content_length.reset();
    return true;
  }
  t.head_done = true;
  if (t.content_length && *t.content_length > t.max_body_bytes - *t.received) return fail(t, "response too large");
  if (is_redirect_status(t.status) && t.location) {
    t.redirecting = true;
    return true;
  }
  HttpResponseHead head{t.status, t.content_length, t.url};
  Result<void> accepted = t.sink->on_head(head);
  return accepted ? true : fail(t, accepted.error());
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  Transfer& t = *static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  const std::string_view line(data, bytes);
  if (line.starts_with("HTTP/")) {
    const std::size_t space = line.find(' ');
    long status = 0;
    if (space != std::string_view::npos) {
      std::from_chars(line.data() + space + 1, line.data() + line.size(), status);
    }
    t.status = status;
    t.head_done = false;
    t.redirecting = false;
    t.location.reset();
    t.content_length.reset();
  } else if (line == "\r\n" || line == "\n") {
    // A blank line after the head ends the trailers of a chunked body: nothing more to do.
    if (!t.head_done && !finish_head(t)) return 0;
  } else if (auto location = header_value(line, "location")) {
    t.location = std::string(*location);
  } else if (auto value = header_value(line, "content-length")) {
    uint64_t length = 0;
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), length);
    if (error == std::errc() && end == value->data() + value->size()) t.content_length = length;
  }
  return bytes;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  if (bytes > t->max_body_bytes - *t->received) {
    fail(*t, "response too large");
    return 0;  // makes curl stop with a write error
  }
  *t->received += bytes;
  if (t->redirecting) return bytes;
  Result<void> taken = t->sink->on_chunk(std::string_view(data, bytes));
  if (!taken) {
    fail(*t, taken.error());
    return 0;
  }
  return bytes;
}

// The second number curl passes is the count of bytes downloaded so far in this transfer.
int on_progress(void* user, curl_off_t, curl_off_t now_bytes, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->stall_bytes == 0) return 0;
  const auto moved = static_cast<uint64_t>(now_bytes);
  const Clock::time_point now = Clock::now();
  // Enough progress starts a new window at once. With a limit of 1000 bytes in 30 seconds, 1000
  // bytes after 5 seconds move the mark there, while 999 bytes by second 30 fail the transfer.
  if (moved - t->mark_bytes >= t->stall_bytes) {
    t->mark_bytes = moved;
    t->mark_time = now;
    return 0;
  }
  if (now - t->mark_time < t->stall_window) return 0;
  fail(*t, "transfer stalled");
  return 1;  // aborts the transfer
}

// Collects the body of get().
class StringSink final : public HttpBodySink {
 public:
  Result<void> on_head(const HttpResponseHead& head) override {
    head_ = head;
    return {};
  }
  Result<void> on_chunk(std::string_view bytes) override {
    body_.append(bytes);
    return {};
  }
  HttpResponse take() { return HttpResponse{std::move(head_), std::move(body_)}; }

 private:
  // Filled during the transfer, but get() replaces it with the head that run() returns.
  HttpResponseHead head_;
  std::string body_;
};

}  // namespace

struct HttpAgent::Impl {
  const CurlLibrary* lib = nullptr;  // set with the handle, on the first call
  std::unique_ptr<CURL, CurlDeleter> curl;
  std::optional<std::chrono::milliseconds> time_limit;
  std::function<Result<void>(const url::Url&)> address_check;
  uint64_t stall_bytes = 0;
  std::chrono::milliseconds stall_window{0};
  char error_text[CURL_ERROR_SIZE] = {};

  // One request to `url`; `deadline` bounds it when the agent has an overall limit.
  Result<void> perform(Transfer& t, std::optional<Clock::time_point> deadline);
  Result<HttpResponseHead> run(const std::string& url, uint64_t max_body_bytes, HttpBodySink& sink);
};

Result<void> HttpAgent::Impl::perform(Transfer& t, std::optional<Clock::time_point> deadline) {
  CURL* h = curl.get();
  lib->easy_reset(h);
  error_text[0] = '\0';
  lib->easy_setopt(h, CURLOPT_URL, t.url.c_str());  // the parser's serialisation, never raw input
  lib->easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  lib->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  lib->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  lib->easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Worker threads must not have curl install signal handlers for its own time-outs.
  lib->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  lib->easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(kHttpConnectLimit.count()));
  if (deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
    if (left.count() <= 0) return make_error("Operation timed out");
    lib->easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(left.count()));
  }
  const std::string agent = http_user_agent();
  lib->easy_setopt(h, CURLOPT_USERAGENT, agent.c_str());
  lib->easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);
  lib->easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
  lib->easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  lib->easy_setopt(h, CURLOPT_HEADERDATA, &t);
  lib->easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  lib->easy_setopt(h, CURLOPT_WRITEDATA, &t);
  t.stall_bytes = stall_bytes;
  t.stall_window = stall_window;
  t.mark_time = Clock::now();
  if (stall_bytes != 0) {
    lib->easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    lib->easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    lib->easy_setopt(h, CURLOPT_XFERINFODATA, &t);
  }
  const CURLcode code = lib->easy_perform(h);
  if (t.failure) return make_error(*t.failure);
  if (code != CURLE_OK) return make_error(error_text[0] ? error_text : lib->easy_strerror(code));
  if (!t.head_done) return make_error("no response");
  return {};
}

Result<HttpResponseHead> HttpAgent::Impl::run(const std::string& url, uint64_t max_body_bytes,
                                              HttpBodySink& sink) {
  if (!curl) {
    Result<const CurlLibrary*> loaded = curl_library();
    if (!loaded) return make_error(loaded.error());
    lib = *loaded;
    curl = std::unique_ptr<CURL, CurlDeleter>(lib->easy_init(), CurlDeleter{lib});
    if (!curl) return make_error("cannot create an HTTP client");
  }
  std::optional<Clock::time_point> deadline;
  if (time_limit) deadline = Clock::now() + *time_limit;
  std::optional<url::Url> next = url::parse(url);
  if (!next) return make_error("invalid URL");
  uint64_t received = 0;
  for (int hop = 0;; ++hop) {
    if (address_check) {
      Result<void> allowed = address_check(*next);
      if (!allowed) return make_error(allowed.error());
    }
    Transfer t;
    t.sink = &sink;
    t.max_body_bytes = max_body_bytes;
    t.received = &received;
    t.url = std::string(next->href_without_fragment());
    Result<void> done = perform(t, deadline);
    if (!done) return make_error(done.error());
    if (!t.redirecting) return HttpResponseHead{t.status, t.content_length, t.url};
    if (hop == kHttpMaxRedirects) return make_error("too many redirects");
    // The target as the parser resolves it against the address that answered.
    next = url::parse(*t.location, &*next);
    if (!next) return make_error("redirect without a usable address");
  }
}

HttpAgent::HttpAgent(std::optional<std::chrono::milliseconds> time_limit) : impl_(std::make_unique<Impl>()) {
  impl_->time_limit = time_limit;
}
HttpAgent::~HttpAgent() = default;
HttpAgent::HttpAgent(HttpAgent&&) noexcept = default;
HttpAgent& HttpAgent::operator=(HttpAgent&&) noexcept = default;

void HttpAgent::set_address_check(std::function<Result<void>(const url::Url& url)> check) {
  impl_->address_check = std::move(check);
}

// Zero bytes turns the stall watch off. The values are read at the start of each hop.
void HttpAgent::set_stall_limit(uint64_t bytes, std::chrono::milliseconds window) {
  impl_->stall_bytes = bytes;
  impl_->stall_window = window;
}

Result<HttpResponse> HttpAgent::get(const std::string& url, uint64_t max_body_bytes) {
  StringSink sink;
  Result<HttpResponseHead> head = impl_->run(url, max_body_bytes, sink);
  if (!head) return make_error(head.error());
  HttpResponse response = sink.take();
  // Takes the head from run(), whose effective address is read after the transfer has ended.
  response.head = std::move(*head);
  return response;
}

Result<HttpResponseHead> HttpAgent::get_streamed(const std::string& url, uint64_t max_body_bytes,
                                                 HttpBodySink& sink) {
  // On an error the sink may already hold the head and part of the body, so its owner must discard
  // what it collected.
  return impl_->run(url, max_body_bytes, sink);
}

HttpAgent build_http_agent(std::optional<std::chrono::milliseconds> time_limit) { return HttpAgent(time_limit); }

}  // namespace kv
