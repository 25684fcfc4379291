// Load and write of a full profile (10,000 visits, 5,000 bookmarks) and history search over
// 10,000 visits. Targets: load and write each under 20 ms, one search under 1 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "store/store.h"

namespace kv {
namespace {

// Addresses and titles of realistic length; every tenth title holds non-ASCII text, which takes
// the slower full lower-casing path of the search.
Store make_store(const std::string& folder) {
  Store store;
  store.folder = folder;
  for (int i = 0; i < 10000; ++i) {
    std::string n = std::to_string(i);
    std::string title = (i % 10 == 0) ? "Caf\xC3\xA9 " + n + " \xE2\x80\x94 Stra\xC3\x9F" "e und Pl\xC3\xA4tze"
                                      : "Example Page Number " + n + " - Some Site Name";
    store.history.push_back({"https://www.site" + std::to_string(i % 300) + ".example/articles/2026/" + n +
                                 "/a-reasonably-long-slug?ref=home",
                             title, 1700000000u + static_cast<uint64_t>(i), static_cast<uint32_t>(i % 50 + 1)});
  }
  for (int i = 0; i < 5000; ++i) {
    std::string n = std::to_string(i);
    store.bookmarks.push_back({"https://bookmarks" + n + ".example/section/page-" + n, "Bookmark title " + n,
                               1600000000u + static_cast<uint64_t>(i)});
  }
  return store;
}

// A fresh folder of the benchmark's own, or none: the benchmark removes it with everything in
// it, so it never falls back on a shared one.
std::string bench_folder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kv-store-bench-XXXXXX").string();
  return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

void BM_StoreLoad(benchmark::State& state) {
  std::string folder = bench_folder();
  if (folder.empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  Store store = make_store(folder);
  store_write_history(store);
  write_bookmarks_file(store);
  for (auto _ : state) {
    Store loaded = store_load(folder);
    benchmark::DoNotOptimize(loaded.history.data());
    if (loaded.history.size() != 10000 || loaded.bookmarks.size() != 5000) state.SkipWithError("load failed");
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StoreLoad)->Unit(benchmark::kMillisecond);

// Both files written whole, each flushed to disk before its rename.
void BM_StoreWrite(benchmark::State& state) {
  std::string folder = bench_folder();
  if (folder.empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  Store store = make_store(folder);
  for (auto _ : state) {
    store_write_history(store);
    write_bookmarks_file(store);
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_StoreWrite)->Unit(benchmark::kMillisecond);

// The texts alone, without the disk.
void BM_StoreSerialise(benchmark::State& state) {
  Store store = make_store("");
  for (auto _ : state) {
    auto history = history_json(store.history);
    auto bookmarks = bookmarks_json(store.bookmarks);
    benchmark::DoNotOptimize(history->data());
    benchmark::DoNotOptimize(bookmarks->data());
  }
}
BENCHMARK(BM_StoreSerialise)->Unit(benchmark::kMillisecond);

// The slowest searches walk the whole history without a match.
void BM_SearchHistory(benchmark::State& state, const char* query) {
  Store store = make_store("");
  for (auto _ : state) {
    auto found = store_search_history(store, query, 400);
    benchmark::DoNotOptimize(found.data());
  }
}
BENCHMARK_CAPTURE(BM_SearchHistory, ascii_no_match, "zzzz")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchHistory, non_ascii_no_match, "\xC3\x89T\xC3\x89")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_SearchHistory, suggest_limit, "SITE1")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kv
