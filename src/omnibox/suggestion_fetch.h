// Remote suggestions: one GET to the search service's autocomplete endpoint on a detached
// worker thread, which touches no shared state and reports through exactly one result.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kv {

inline constexpr std::size_t kSuggestionQueryMaxBytes = 200;
inline constexpr std::size_t kSuggestionBodyMaxBytes = 10485760;
inline constexpr std::chrono::milliseconds kSuggestionTimeLimit{3000};

// What the worker posts: the request number and at most 8 phrases (empty after any failure).
struct SuggestionResult {
  uint64_t seq = 0;
  std::vector<std::string> phrases;
};

// Hands the result to the event loop; false when the loop is gone.
using SuggestionSink = std::function<bool(SuggestionResult)>;

// Everything the worker needs, copied when the command arrives.
struct SuggestionRequest {
  std::string origin;  // the search service's origin, e.g. "https://search.example"
  std::string region;  // the region setting at the time of the command
  std::string query;   // as received, untrimmed
  uint64_t seq = 0;
  std::chrono::milliseconds time_limit = kSuggestionTimeLimit;
};

// "<origin>/ac/?q=…&kl=…&type=list" for the trimmed query; nullopt when the trimmed query is
// empty or longer than 200 bytes, in which case nothing is sent.
std::optional<std::string> suggestion_request_url(std::string_view origin, std::string_view region,
                                                  std::string_view query);

// GET through this module's own agent: HTTP/1.1, http and https only, the whole call within
// `time_limit`, at most 10 MiB of body, user agent "Korvel-Browser"; 400-599 is an error.
Result<std::string> fetch_suggestion_body(const std::string& url, std::chrono::milliseconds time_limit);

// The phrases for a request; empty after any failure.
std::vector<std::string> fetch_search_suggestions(const SuggestionRequest& request);

// Worker thread body: fetches and hands exactly one result to `sink`.
void fetch_search_suggestions_thread(SuggestionSink sink, SuggestionRequest request);

}  // namespace kv
