// The local suggestion answer per keystroke over a full profile: 10,000 visits and 5,000
// bookmarks. The target is well under 1 ms even when nothing matches and both lists are walked
// to their ends.
#include <benchmark/benchmark.h>

#include <string>

#include "omnibox/local_suggestions.h"

namespace {

kv::Store full_store() {
  kv::Store store;
  for (int i = 0; i < 10000; ++i) {
    const std::string n = std::to_string(i);
    // Every tenth entry carries a non-ASCII title, which takes the full lower-casing path.
    std::string title = (i % 10 == 0) ? "Nachrichten über Straße " + n : "Article number " + n + " - Daily News";
    store.history.push_back({"https://site" + n + ".example/articles/" + n + "?ref=feed", title,
                             static_cast<uint64_t>(1700000000 - i), 1});
  }
  for (int i = 0; i < 5000; ++i) {
    const std::string n = std::to_string(i);
    store.bookmarks.push_back({"https://bookmark" + n + ".example/page/" + n, "Saved Page " + n,
                               static_cast<uint64_t>(1600000000 + i)});
  }
  return store;
}

// Keystrokes of typing a word that matches nothing: every list is walked to its end.
void BM_LocalSuggestionsNoMatch(benchmark::State& state) {
  const kv::Store store = full_store();
  const std::string word = "quixotic";
  size_t keystroke = 0;
  for (auto _ : state) {
    const std::string query = word.substr(0, 1 + keystroke++ % word.size());
    benchmark::DoNotOptimize(kv::local_suggestions(store, query));
  }
}
BENCHMARK(BM_LocalSuggestionsNoMatch)->Unit(benchmark::kMicrosecond);

// The same keystrokes with the history left out: the bookmark half of the answer alone.
void BM_LocalSuggestionsNoMatchBookmarksOnly(benchmark::State& state) {
  kv::Store store = full_store();
  store.history.clear();
  const std::string word = "quixotic";
  size_t keystroke = 0;
  for (auto _ : state) {
    const std::string query = word.substr(0, 1 + keystroke++ % word.size());
    benchmark::DoNotOptimize(kv::local_suggestions(store, query));
  }
}
BENCHMARK(BM_LocalSuggestionsNoMatchBookmarksOnly)->Unit(benchmark::kMicrosecond);

// A query found late in both lists.
void BM_LocalSuggestionsLateMatch(benchmark::State& state) {
  const kv::Store store = full_store();
  for (auto _ : state) benchmark::DoNotOptimize(kv::local_suggestions(store, "4999"));
}
BENCHMARK(BM_LocalSuggestionsLateMatch)->Unit(benchmark::kMicrosecond);

// A non-ASCII query, compared against every entry.
void BM_LocalSuggestionsUnicodeQuery(benchmark::State& state) {
  const kv::Store store = full_store();
  for (auto _ : state) benchmark::DoNotOptimize(kv::local_suggestions(store, "ÜBERZUG"));
}
BENCHMARK(BM_LocalSuggestionsUnicodeQuery)->Unit(benchmark::kMicrosecond);

// A common prefix that fills the lists at once.
void BM_LocalSuggestionsEarlyMatch(benchmark::State& state) {
  const kv::Store store = full_store();
  for (auto _ : state) benchmark::DoNotOptimize(kv::local_suggestions(store, "https"));
}
BENCHMARK(BM_LocalSuggestionsEarlyMatch)->Unit(benchmark::kMicrosecond);

}  // namespace
