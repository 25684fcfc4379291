// A full import at the read limits: 10,000 visits, 5,000 bookmarks and 1,000 downloads, read from
// a Chromium and a Firefox profile (the worker's part), then merged into a store that already
// holds as much (the event-loop thread's part) and written (the profile writer's part).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <optional>

#include "import/import_browser_data.h"
#include "import/import_files.h"
#include "import/import_sources.h"
#include "import/import_merge.h"
#include "import/import_fixtures.h"
#include "store/profile_writer.h"
#include "support/temp_folder.h"

namespace kv::import {
namespace {

using namespace kv::testing;

// One fixture home for the whole run, removed at exit.
struct Profiles {
  TempFolder root;
  std::string chromium = root.path() + "/chromium";
  std::string firefox = root.path() + "/firefox";
  std::string data = root.path() + "/data";

  Profiles() {
    std::filesystem::create_directories(data);
    for (int i = 0; i < 1000; ++i) write_file(root.path() + "/dl/" + std::to_string(i) + ".bin", "x");
    make_chromium();
    make_firefox();
  }

  void make_chromium() {
    std::string bookmarks = R"({"roots":{"bookmark_bar":{"children":[)";
    for (int i = 0; i < 5000; ++i) {
      bookmarks += (i ? "," : "") + std::string(R"({"type":"url","date_added":"13300000000000000","name":"Bookmark )") +
                   std::to_string(i) + R"(","url":"https://bookmark.example/)" + std::to_string(i) + R"("})";
    }
    write_file(chromium + "/Bookmarks", bookmarks + "]}}}");
    FixtureDb db(chromium + "/History");
    create_chromium_history(db);
    db.exec("BEGIN");
    for (int i = 0; i < 10000; ++i) {
      add_chromium_visit(db, "https://visit.example/page/" + std::to_string(i), "A page title " + std::to_string(i),
                         1 + i % 7, chromium_micros(1700000000 + i));
    }
    for (int i = 0; i < 1000; ++i) {
      add_chromium_download(db, i + 1, root.path() + "/dl/" + std::to_string(i) + ".bin", 1,
                            chromium_micros(1700000000 + i), chromium_micros(1700000001 + i));
      add_chromium_chain(db, i + 1, 0, "https://download.example/" + std::to_string(i));
    }
    db.exec("COMMIT");
  }

  void make_firefox() {
    FixtureDb db(firefox + "/places.sqlite");
    create_firefox_places(db);
    db.exec("BEGIN");
    for (int i = 0; i < 10000; ++i) {
      add_firefox_place(db, i + 1, "https://visit.example/page/" + std::to_string(i), "A page title",
                        1 + i % 7, firefox_micros(1700000000 + i));
    }
    for (int i = 0; i < 5000; ++i) {
      add_firefox_bookmark(db, 1, int64_t{i + 1}, 3, i, "Bookmark", firefox_micros(1700000000));
    }
    for (int i = 0; i < 1000; ++i) {
      add_firefox_download(db, i + 1, "file://" + root.path() + "/dl/" + std::to_string(i) + ".bin",
                           firefox_micros(1700000000 + i));
    }
    db.exec("COMMIT");
  }
};

Profiles& profiles() {
  static Profiles made;
  return made;
}

void read_profile(benchmark::State& state, BrowserEngine engine) {
  Profiles& p = profiles();
  ImportSource source{"", "", "", engine == BrowserEngine::Chromium ? p.chromium : p.firefox, engine};
  for (auto _ : state) {
    Result<ImportResult> result = import_browser_data(source, ImportSwitches{true, true, true}, p.data);
    if (!result || result->history.size() != 10000 || result->bookmarks.size() != 5000 ||
        result->downloads.size() != 1000) {
      state.SkipWithError("the import did not read the whole profile");
      return;
    }
    benchmark::DoNotOptimize(result);
  }
}

void BM_ReadChromiumProfile(benchmark::State& state) { read_profile(state, BrowserEngine::Chromium); }
void BM_ReadFirefoxProfile(benchmark::State& state) { read_profile(state, BrowserEngine::Firefox); }

// Store entries that differ from the import's, so that everything is merged, sorted and cut.
Store full_store(const std::string& folder, bool with_bookmarks) {
  Store store;
  store.folder = folder;
  for (int i = 0; i < 10000; ++i) {
    store.history.push_back({"https://own.example/" + std::to_string(i), "Own title", 1700005000u - i, 2});
  }
  if (with_bookmarks) {
    for (int i = 0; i < 5000; ++i) store.bookmarks.push_back({"https://own.example/b" + std::to_string(i), "Own", 1});
  }
  for (int i = 0; i < 1000; ++i) {
    store.downloads.push_back({"https://own.example/d", "/home/u/own/" + std::to_string(i), 1600000000u + i});
  }
  return store;
}

std::string example_host(std::string_view) { return "example"; }

// The Chromium profile as the worker reads it; none, and the benchmark skipped, on a failure.
std::optional<ImportResult> read_chromium(benchmark::State& state) {
  Profiles& p = profiles();
  ImportSource source{"", "", "", p.chromium, BrowserEngine::Chromium};
  Result<ImportResult> read = import_browser_data(source, ImportSwitches{true, true, true}, p.data);
  if (!read) {
    state.SkipWithError(read.error().c_str());
    return std::nullopt;
  }
  return std::move(*read);
}

void merge_into(benchmark::State& state, bool store_bookmarks) {
  std::optional<ImportResult> read = read_chromium(state);
  if (!read) return;
  TempFolder folder;
  Store base = full_store(folder.path(), store_bookmarks);
  for (auto _ : state) {
    state.PauseTiming();
    Store store = base;
    ImportResult result = *read;
    state.ResumeTiming();
    ImportCounts counts = merge_import_result(store, std::move(result), example_host);
    benchmark::DoNotOptimize(counts);
    // The event loop's part ends here; the files are written on the profile writer's thread.
    state.PauseTiming();
    finish_profile_writes();
    state.ResumeTiming();
  }
}

// The profile writer's part of the same import: the three texts built and written to disk.
void BM_WriteMergedFiles(benchmark::State& state) {
  std::optional<ImportResult> read = read_chromium(state);
  if (!read) return;
  TempFolder folder;
  Store store = full_store(folder.path(), false);
  (void)merge_import_result(store, std::move(*read), example_host);
  finish_profile_writes();
  for (auto _ : state) {
    store_write_history_soon(store);
    write_bookmarks_file_soon(store);
    write_saved_downloads_file_soon(store);
    finish_profile_writes();
  }
}

// The store already at every limit: the bookmarks are all skipped, history and downloads merged.
void BM_MergeIntoFullStore(benchmark::State& state) { merge_into(state, true); }
// The same with room for the 5,000 bookmarks, so bookmarks.json is written too.
void BM_MergeIntoStoreWithoutBookmarks(benchmark::State& state) { merge_into(state, false); }

// A profiles.ini at its 1 MiB cap, every profile a different folder (about 19,000 of them).
void BM_ReadProfilesIniAtCap(benchmark::State& state) {
  std::string ini;
  for (int i = 0; ini.size() < kMaxProfilesIniBytes - 64; ++i) {
    ini += "[Profile" + std::to_string(i) + "]\nName=P" + std::to_string(i) + "\nPath=p" + std::to_string(i) + "\n";
  }
  for (auto _ : state) {
    std::vector<FirefoxProfile> profiles;
    parse_profiles_ini(ini, "/home/user/.mozilla/firefox", profiles);
    benchmark::DoNotOptimize(profiles);
  }
}

BENCHMARK(BM_ReadProfilesIniAtCap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadChromiumProfile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFirefoxProfile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeIntoFullStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeIntoStoreWithoutBookmarks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteMergedFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kv::import
