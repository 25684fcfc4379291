/*
 * Builds one list from two sources: a linear scan of the bookmarks, then the history search, so
 * the order of the vector is the order of the message. The message builder keeps that order and
 * echoes the caller's seq, which ties an answer to its request. The Store is only read.
 */
#include "omnibox/local_suggestions.h"

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/text/unicode_text.h"

namespace kv {

namespace {

void add_bookmarks(const Store& store, const std::string& lowered, std::vector<LocalSuggestion>& out) {
  // Every text contains the empty string, so without this check an empty query would return the
  // first three bookmarks.
  if (lowered.empty()) return;
  size_t found = 0;
  std::string scratch;
  for (const Bookmark& bookmark : store.bookmarks) {
    if (found == kBookmarkSuggestionLimit) return;
    if (text::lowered_contains(bookmark.title, lowered, scratch) ||
        text::lowered_contains(bookmark.url, lowered, scratch)) {
      out.push_back({SuggestionKind::kBookmark, bookmark.title, bookmark.url});
      ++found;
    }
  }
}

}  // namespace

std::vector<LocalSuggestion> local_suggestions(const Store& store, std::string_view query) {
  std::vector<LocalSuggestion> out;
  // The query is lowered but not trimmed: a single space still matches bookmark titles that
  // contain one, while the blank test below leaves history out.
  add_bookmarks(store, text::to_lower(query), out);
  if (text::trim_white_space(query).empty()) return out;
  for (Visit& visit : store_search_history(store, query, kHistorySuggestionLimit)) {
    out.push_back({SuggestionKind::kHistory, std::move(visit.title), std::move(visit.url)});
  }
  return out;
}

nlohmann::json local_suggestions_message(const std::vector<LocalSuggestion>& items, uint64_t seq) {
  nlohmann::json list = nlohmann::json::array();
  for (const LocalSuggestion& item : items) {
    list.push_back({{"kind", item.kind == SuggestionKind::kBookmark ? "bookmark" : "history"},
                    {"title", item.title},
                    {"url", item.url}});
  }
  return {{"local", std::move(list)}, {"seq", seq}, {"t", "suggest"}};
}

}  // namespace kv
