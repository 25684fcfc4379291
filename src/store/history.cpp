// History: visits move their entry to the front, titles are cut by characters, and every
// counted change brings the next batched write of history.json closer.
#include <algorithm>
#include <limits>

#include "base/text/unicode_text.h"
#include "base/text/utf8.h"
#include "store/profile_file.h"
#include "store/store.h"

namespace kv {
namespace {

bool is_recorded_address(std::string_view url) {
  return url.starts_with("http://") || url.starts_with("https://");
}

// A history whose last write failed is written again at its next change, not 25 changes on.
void count_history_change(Store& store) {
  if (store.unsaved_history_changes < std::numeric_limits<uint32_t>::max()) ++store.unsaved_history_changes;
  if (store.unsaved_history_changes > kHistoryChangesBeforeWrite || profile_save_failed(store.folder, kHistoryFile)) {
    store_write_history(store);
  }
}

}  // namespace

void store_add_visit(Store& store, std::string_view url, uint64_t now) {
  if (!is_recorded_address(url)) return;
  auto& history = store.history;
  auto found = std::find_if(history.begin(), history.end(), [&](const Visit& v) { return v.url == url; });
  if (found != history.end()) {
    Visit visit = std::move(*found);
    visit.last = now;
    if (visit.count < std::numeric_limits<uint32_t>::max()) ++visit.count;
    // Shift the entries before it one place back and put it first.
    std::move_backward(history.begin(), found, found + 1);
    history.front() = std::move(visit);
  } else {
    history.insert(history.begin(), Visit{std::string(url), "", now, 1});
    // Only a new entry cuts: a longer history loaded from disk stays whole until then.
    if (history.size() > kHistoryMaxEntries) history.resize(kHistoryMaxEntries);
  }
  count_history_change(store);
}

bool store_set_visit_title(Store& store, std::string_view url, std::string_view title) {
  auto found = std::find_if(store.history.begin(), store.history.end(), [&](const Visit& v) { return v.url == url; });
  if (found == store.history.end()) return false;
  // A title that is no valid UTF-8 could never be written and would hold back every later
  // history write; its bad bytes become U+FFFD.
  std::string valid = text::is_valid_utf8(title) ? std::string(title) : text::to_valid_utf8(title);
  std::string cut(text::first_chars(valid, kVisitTitleMaxChars));
  const bool changed = found->title != cut;
  found->title = std::move(cut);
  count_history_change(store);
  return changed;
}

std::vector<Visit> store_search_history(const Store& store, std::string_view query, std::size_t limit) {
  std::vector<Visit> found;
  if (limit == 0) return found;
  std::string needle = text::to_lower(query);
  std::string scratch;
  for (const Visit& visit : store.history) {
    if (text::lowered_contains(visit.url, needle, scratch) ||
        text::lowered_contains(visit.title, needle, scratch)) {
      found.push_back(visit);
      if (found.size() == limit) break;
    }
  }
  return found;
}

}  // namespace kv
