// A full import at the read limits: 10,000 visits, 5,000 bookmarks and 1,000 downloads, read from
// a Chromium and a Firefox profile (the worker's part), then merged into a store that already
// holds as much (the event-loop thread's part) and written (the profile writer's part). And the
// history alone from files of 10,000 to 1,000,000 addresses, beside its copy and the whole-table
// sort the Chromium reader used to make.
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <optional>

#include "import/chromium_history.h"
#include "import/database_copy.h"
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

// Histories of 10,000, 100,000 and 1,000,000 addresses, written in time order with one visit
// each, in the tables and with the indexes the two browsers make. Each size is generated on
// first use and the whole folder removed at exit.
class LargeHistories {
 public:
  const std::string& chromium(int64_t rows) {
    auto [it, fresh] = chromium_.try_emplace(rows, root_.path() + "/chromium-" + std::to_string(rows));
    if (fresh) make_chromium(it->second, rows);
    return it->second;
  }
  const std::string& firefox(int64_t rows) {
    auto [it, fresh] = firefox_.try_emplace(rows, root_.path() + "/firefox-" + std::to_string(rows));
    if (fresh) make_firefox(it->second, rows);
    return it->second;
  }
  std::string data() const { return root_.path() + "/data"; }

 private:
  // Runs `sql` once per row with the row number, in one transaction.
  static void insert_rows(FixtureDb& db, const char* sql, int64_t rows,
                          const std::function<void(sqlite3_stmt*, int64_t)>& bind) {
    db.exec("BEGIN");
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db.get(), sql, -1, &statement, nullptr);
    for (int64_t i = 0; i < rows; ++i) {
      bind(statement, i);
      sqlite3_step(statement);
      sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    db.exec("COMMIT");
  }
  static void bind_text(sqlite3_stmt* statement, int at, const std::string& text) {
    sqlite3_bind_text(statement, at, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }

  static void make_chromium(const std::string& profile, int64_t rows) {
    FixtureDb db(profile + "/History");
    create_chromium_history(db);
    create_chromium_visits(db);
    db.exec("CREATE INDEX urls_url_index ON urls (url)");
    insert_rows(db, "INSERT INTO urls(id, url, title, visit_count, last_visit_time) VALUES(?1, ?2, ?3, 1, ?4)", rows,
                [](sqlite3_stmt* statement, int64_t i) {
                  sqlite3_bind_int64(statement, 1, i + 1);
                  bind_text(statement, 2, "https://visit.example/page/" + std::to_string(i));
                  bind_text(statement, 3, "A page title " + std::to_string(i));
                  sqlite3_bind_int64(statement, 4, chromium_micros(1600000000 + i));
                });
    insert_rows(db, "INSERT INTO visits(url, visit_time) VALUES(?1, ?2)", rows, [](sqlite3_stmt* statement, int64_t i) {
      sqlite3_bind_int64(statement, 1, i + 1);
      sqlite3_bind_int64(statement, 2, chromium_micros(1600000000 + i));
    });
  }

  static void make_firefox(const std::string& profile, int64_t rows) {
    FixtureDb db(profile + "/places.sqlite");
    create_firefox_places(db);
    db.exec(
        "CREATE INDEX moz_places_hostindex ON moz_places (rev_host);"
        "CREATE INDEX moz_places_visitcount ON moz_places (visit_count);"
        "CREATE INDEX moz_places_frecencyindex ON moz_places (frecency);"
        "CREATE INDEX moz_places_lastvisitdateindex ON moz_places (last_visit_date);"
        "CREATE UNIQUE INDEX moz_places_guid_uniqueindex ON moz_places (guid);"
        "CREATE TABLE moz_historyvisits(id INTEGER PRIMARY KEY, from_visit INTEGER, place_id INTEGER,"
        " visit_date INTEGER, visit_type INTEGER, session INTEGER);"
        "CREATE INDEX moz_historyvisits_placedateindex ON moz_historyvisits (place_id, visit_date);"
        "CREATE INDEX moz_historyvisits_dateindex ON moz_historyvisits (visit_date);");
    insert_rows(db,
                "INSERT INTO moz_places(id, url, title, rev_host, visit_count, last_visit_date, guid) "
                "VALUES(?1, ?2, ?3, 'elpmaxe.tisiv.', 1, ?4, ?5)",
                rows, [](sqlite3_stmt* statement, int64_t i) {
                  sqlite3_bind_int64(statement, 1, i + 1);
                  bind_text(statement, 2, "https://visit.example/page/" + std::to_string(i));
                  bind_text(statement, 3, "A page title " + std::to_string(i));
                  sqlite3_bind_int64(statement, 4, firefox_micros(1600000000 + i));
                  bind_text(statement, 5, "guid" + std::to_string(i));
                });
    insert_rows(db, "INSERT INTO moz_historyvisits(place_id, visit_date, visit_type) VALUES(?1, ?2, 1)", rows,
                [](sqlite3_stmt* statement, int64_t i) {
                  sqlite3_bind_int64(statement, 1, i + 1);
                  sqlite3_bind_int64(statement, 2, firefox_micros(1600000000 + i));
                });
  }

  TempFolder root_;
  std::map<int64_t, std::string> chromium_, firefox_;
};

LargeHistories& large_histories() {
  static LargeHistories made;
  return made;
}

// The history alone, copy included, as the import worker reads it.
void read_large_history(benchmark::State& state, BrowserEngine engine) {
  LargeHistories& histories = large_histories();
  int64_t rows = state.range(0);
  ImportSource source{"", "", "", engine == BrowserEngine::Chromium ? histories.chromium(rows) : histories.firefox(rows),
                      engine};
  for (auto _ : state) {
    Result<ImportResult> result = import_browser_data(source, ImportSwitches{false, true, false}, histories.data());
    if (!result || result->history.size() != std::min<std::size_t>(rows, kMaxImportedVisits)) {
      state.SkipWithError("the import did not read the history");
      return;
    }
    benchmark::DoNotOptimize(result);
  }
}

void BM_ReadChromiumHistory(benchmark::State& state) { read_large_history(state, BrowserEngine::Chromium); }
void BM_ReadFirefoxHistory(benchmark::State& state) { read_large_history(state, BrowserEngine::Firefox); }

// The copy of History with its companions, and its removal: the part of the read that grows
// with the file whatever is read from it.
void BM_CopyChromiumHistory(benchmark::State& state) {
  LargeHistories& histories = large_histories();
  std::string history = histories.chromium(state.range(0)) + "/History";
  for (auto _ : state) {
    Result<ImportDatabaseCopy> copy = copy_database_for_import(history, histories.data());
    if (!copy) {
      state.SkipWithError(copy.error().c_str());
      return;
    }
    drop_import_temp_copy(*copy);
  }
}

// Runs `loop` (the benchmark's loop) over one copy of the generated Chromium history of
// state.range(0) rows, made before it and removed after it, so that only the statements count.
template <typename Loop>
void over_one_history_copy(benchmark::State& state, Loop loop) {
  LargeHistories& histories = large_histories();
  Result<ImportDatabaseCopy> copy =
      copy_database_for_import(histories.chromium(state.range(0)) + "/History", histories.data());
  if (!copy) {
    state.SkipWithError(copy.error().c_str());
    return;
  }
  loop(copy->db.get());
  drop_import_temp_copy(*copy);
}

// For comparison: the statement the Chromium reader ran before, the newest rows of urls by a
// sort of the whole table.
void BM_ChromiumHistoryWholeTableSort(benchmark::State& state) {
  over_one_history_copy(state, [&state](sqlite3* db) {
    for (auto _ : state) {
      sqlite3_stmt* statement = nullptr;
      sqlite3_prepare_v2(db,
                         "SELECT url, COALESCE(title, ''), visit_count, last_visit_time FROM urls "
                         "WHERE last_visit_time > 0 ORDER BY last_visit_time DESC LIMIT 10000",
                         -1, &statement, nullptr);
      std::size_t bytes = 0;
      while (sqlite3_step(statement) == SQLITE_ROW) bytes += sqlite3_column_bytes(statement, 0);
      sqlite3_finalize(statement);
      benchmark::DoNotOptimize(bytes);
    }
  });
}

// The same newest rows as the Chromium reader takes them now.
void BM_ChromiumHistoryRead(benchmark::State& state) {
  over_one_history_copy(state, [&state](sqlite3* db) {
    for (auto _ : state) {
      std::vector<Visit> visits;
      if (!read_chromium_history(db, visits)) {
        state.SkipWithError("the history could not be read");
        break;
      }
      benchmark::DoNotOptimize(visits);
    }
  });
}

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
BENCHMARK(BM_ReadChromiumHistory)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFirefoxHistory)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyChromiumHistory)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChromiumHistoryWholeTableSort)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChromiumHistoryRead)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeIntoFullStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MergeIntoStoreWithoutBookmarks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteMergedFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kv::import
