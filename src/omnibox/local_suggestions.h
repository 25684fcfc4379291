// The local half of the address field's suggestions: matching bookmarks, then matching history
// entries, answered at once on the event-loop thread from the current Store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "store/store.h"

namespace kv {

enum class SuggestionKind { kBookmark, kHistory };

struct LocalSuggestion {
  SuggestionKind kind = SuggestionKind::kHistory;
  std::string title;  // the stored title, possibly empty
  std::string url;
};

inline constexpr std::size_t kBookmarkSuggestionLimit = 3;
inline constexpr std::size_t kHistorySuggestionLimit = 4;

// Up to 3 bookmarks (store order) whose lower-cased title or address contains the lower-cased
// query, then up to 4 history matches (newest first); no history when the query is blank.
std::vector<LocalSuggestion> local_suggestions(const Store& store, std::string_view query);

// {"local":[{"kind":…,"title":…,"url":…},…],"seq":N,"t":"suggest"}, keys in byte order.
nlohmann::json local_suggestions_message(const std::vector<LocalSuggestion>& items, uint64_t seq);

}  // namespace kv
