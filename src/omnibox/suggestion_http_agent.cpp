// The suggestion worker's own HTTP agent over libcurl, opened on first use
// (base/net/curl_library.h). Each call uses a fresh easy handle, so concurrent workers share
// nothing but curl's global state, initialised once by the loader.
#include <memory>

#include "base/net/curl_library.h"
#include "omnibox/suggestion_fetch.h"

namespace kv {

namespace {

constexpr char kUserAgent[] = "Korvel-Browser";

struct BodySink {
  std::string body;
  bool too_large = false;
};

// Counts bytes as they arrive, so an endless body is cut at the limit rather than buffered.
size_t write_body(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const size_t bytes = size * count;
  if (sink->body.size() + bytes > kSuggestionBodyMaxBytes) {
    sink->too_large = true;
    return 0;  // makes curl stop with a write error
  }
  sink->body.append(data, bytes);
  return bytes;
}

struct CurlDeleter {
  const CurlLibrary* curl = nullptr;
  void operator()(CURL* handle) const { curl->easy_cleanup(handle); }
};

}  // namespace

Result<std::string> fetch_suggestion_body(const std::string& url, std::chrono::milliseconds time_limit) {
  Result<const CurlLibrary*> loaded = curl_library();
  if (!loaded) return make_error(loaded.error());
  const CurlLibrary* lib = *loaded;
  std::unique_ptr<CURL, CurlDeleter> curl(lib->easy_init(), CurlDeleter{lib});
  if (!curl) return make_error("cannot create an HTTP client");
  BodySink sink;
  CURL* h = curl.get();
  lib->easy_setopt(h, CURLOPT_URL, url.c_str());
  lib->easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  lib->easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  lib->easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  lib->easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(time_limit.count()));
  // Worker threads must not have curl install signal handlers for its own time-outs.
  lib->easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  lib->easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
  lib->easy_setopt(h, CURLOPT_WRITEFUNCTION, write_body);
  lib->easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  const CURLcode code = lib->easy_perform(h);
  if (sink.too_large) return make_error("response too large");
  if (code != CURLE_OK) return make_error(lib->easy_strerror(code));
  long status = 0;
  lib->easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (status >= 400 && status <= 599) return make_error("HTTP " + std::to_string(status));
  return std::move(sink.body);
}

}  // namespace kv
