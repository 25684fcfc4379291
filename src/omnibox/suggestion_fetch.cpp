/*
 * Runs one suggestion request from start to end on the worker: build the address, fetch the body,
 * parse it, hand over the phrases. A failure at any stage ends in an empty list, so the sink is
 * called either way and cannot tell a failure from an answer without phrases.
 */
#include "omnibox/suggestion_fetch.h"

#include <utility>

#include "base/text/unicode_text.h"
#include "omnibox/search_address.h"
#include "omnibox/suggestion_response.h"

namespace kv {

std::optional<std::string> suggestion_request_url(std::string_view origin, std::string_view region,
                                                  std::string_view query) {
  const std::string_view trimmed = text::trim_white_space(query);
  // The limit applies to UTF-8 bytes after trimming and before encoding: 101 times "é" is 202
  // bytes and is refused.
  if (trimmed.empty() || trimmed.size() > kSuggestionQueryMaxBytes) return std::nullopt;
  std::string url(origin);
  url += "/ac/?q=";
  url += percent_encode_query_component(trimmed);
  url += "&kl=";
  url += percent_encode_query_component(region);
  url += "&type=list";
  return url;
}

std::vector<std::string> fetch_search_suggestions(const SuggestionRequest& request) {
  const std::optional<std::string> url = suggestion_request_url(request.origin, request.region, request.query);
  if (!url) return {};
  Result<std::string> body = fetch_suggestion_body(*url, request.time_limit);
  if (!body) return {};
  Result<std::vector<std::string>> phrases = parse_suggestion_response(*body);
  if (!phrases) return {};
  return std::move(*phrases);
}

void fetch_search_suggestions_thread(SuggestionSink sink, SuggestionRequest request) {
  SuggestionResult result{request.seq, fetch_search_suggestions(request)};
  // A false return means the loop has ended; the thread simply finishes.
  (void)sink(std::move(result));
}

}  // namespace kv
