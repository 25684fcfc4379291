// Makes a Chromium History or a Firefox places.sqlite from the input, imports its history (and
// Chromium's downloads) as the import worker does, and checks what must hold for every input:
// - the tables in the browsers' own shape give exactly the reference's visits: rows whose
//   address is text (valid UTF-8, http or https), whose title is text or NULL and whose count
//   and time are integers, with the time set (Chromium: above 0; Firefox: not NULL, visited
//   and not hidden), in any order among equal times;
// - hostile schemas (the table a view, a view of itself, a computed column, a missing column,
//   a table without row ids, a trigger, a costly column default) end within the read's time
//   limit (3 s here) with the visits' rules kept or one of the import's errors;
// - every import leaves the profile's files as they were, adds nothing beside them and
//   removes its private copy.
#include <sqlite3.h>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/text/utf8.h"
#include "common/fuzz_check.h"
#include "import/database_copy.h"
#include "import/import_browser_data.h"
#include "import/import_time.h"

namespace {

namespace fs = std::filesystem;
using kv::fuzz::check;

// make_database casts a number from 0 to 7 to this type, so the values must stay contiguous. A new
// one needs that range widened and a case in history_schema. kReal is the strictest: its import
// may not fail and must match reference_visits exactly.
enum class Schema { kReal, kView, kRecursiveView, kComputed, kMissingColumn, kWithoutRowid, kTrigger, kCostlyDefault };

// history_schema edits this text by searching it, so the table name must first occur right after
// CREATE TABLE, and the id column must keep its exact spelling.
constexpr const char* kChromiumUrls =
    "CREATE TABLE urls(id INTEGER PRIMARY KEY AUTOINCREMENT, url LONGVARCHAR, title LONGVARCHAR,"
    " visit_count INTEGER DEFAULT 0 NOT NULL, typed_count INTEGER DEFAULT 0 NOT NULL,"
    " last_visit_time INTEGER NOT NULL, hidden INTEGER DEFAULT 0 NOT NULL)";
// The columns make_database leaves out of its INSERT have defaults here; a column added as NOT
// NULL without one would make SQLite refuse the download rows.
constexpr const char* kChromiumDownloads =
    "CREATE TABLE downloads(id INTEGER PRIMARY KEY, guid VARCHAR NOT NULL DEFAULT '',"
    " current_path LONGVARCHAR NOT NULL DEFAULT '', target_path LONGVARCHAR NOT NULL,"
    " start_time INTEGER NOT NULL, received_bytes INTEGER NOT NULL DEFAULT 0,"
    " total_bytes INTEGER NOT NULL DEFAULT 0, state INTEGER NOT NULL, danger_type INTEGER NOT NULL DEFAULT 0,"
    " interrupt_reason INTEGER NOT NULL DEFAULT 0, end_time INTEGER NOT NULL, opened INTEGER NOT NULL DEFAULT 0,"
    " referrer VARCHAR NOT NULL DEFAULT '', tab_url VARCHAR NOT NULL DEFAULT '',"
    " mime_type VARCHAR(255) NOT NULL DEFAULT '');"
    "CREATE TABLE downloads_url_chains(id INTEGER NOT NULL, chain_index INTEGER NOT NULL,"
    " url LONGVARCHAR NOT NULL, PRIMARY KEY (id, chain_index))";
// Unlike the Chromium table, this one accepts NULL in visit_count and last_visit_date, so such
// rows are stored and have to be filtered out when read.
constexpr const char* kFirefoxPlaces =
    "CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR,"
    " rev_host LONGVARCHAR, visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL,"
    " typed INTEGER DEFAULT 0 NOT NULL, frecency INTEGER DEFAULT -1 NOT NULL,"
    " last_visit_date INTEGER, guid TEXT)";

// The schema of the history table for each kind; `table` is urls or moz_places.
std::string history_schema(Schema schema, bool chromium) {
  const std::string table = chromium ? "urls" : "moz_places";
  std::string real = chromium ? kChromiumUrls : kFirefoxPlaces;
  // Changes `real` itself as well as returning it, so it can be used once per call. Only the first
  // match is replaced: "CREATE TABLE urls(" becomes "CREATE TABLE data(".
  auto renamed = [&](const std::string& name) {
    return real.replace(real.find(table), table.size(), name);
  };
  switch (schema) {
    case Schema::kReal:
      return real;
    case Schema::kView:
      return renamed("data") + "; CREATE VIEW " + table + " AS SELECT * FROM data";
    case Schema::kRecursiveView:
      // The counter r never ends, so once `data` holds a row the join yields rows without limit
      // and the read has to be stopped from outside.
      return renamed("data") + "; CREATE VIEW " + table +
             " AS WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) SELECT d.* FROM data d, r";
    case Schema::kComputed:
      // SQLite derives the title from the address and refuses an INSERT that names it, which is
      // why make_database omits title for this schema. An address "ab" gives the title "ababab"
      // for Chromium, stored in the row, and "abab" for Firefox, worked out when read.
      return chromium ? "CREATE TABLE urls(id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR AS"
                        " (url || url || url) STORED, visit_count INTEGER DEFAULT 0 NOT NULL,"
                        " last_visit_time INTEGER NOT NULL, hidden INTEGER DEFAULT 0 NOT NULL)"
                      : "CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR AS"
                        " (url || url) VIRTUAL, visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL,"
                        " last_visit_date INTEGER)";
    case Schema::kMissingColumn:
      // The time column is the one left out, under either browser's name for it; make_database
      // then drops it from the INSERT too.
      return chromium ? "CREATE TABLE urls(id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR,"
                        " visit_count INTEGER, hidden INTEGER)"
                      : "CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR,"
                        " visit_count INTEGER, hidden INTEGER)";
    case Schema::kWithoutRowid:
      // SQLite does not allow AUTOINCREMENT in a WITHOUT ROWID table, so the Chromium text loses
      // that word. The Firefox text has none and is replaced by itself. Position and length must
      // describe the same spelling, or part of the column definition would be cut.
      return real.replace(real.find("id INTEGER PRIMARY KEY AUTOINCREMENT") != std::string::npos
                              ? real.find("id INTEGER PRIMARY KEY AUTOINCREMENT")
                              : real.find("id INTEGER PRIMARY KEY"),
                          std::string(chromium ? "id INTEGER PRIMARY KEY AUTOINCREMENT" : "id INTEGER PRIMARY KEY").size(),
                          "id INTEGER PRIMARY KEY") +
             " WITHOUT ROWID";
    case Schema::kTrigger:
      // Fires during make_database's own inserts, so the file holds the title 'changed' whatever
      // title was bound.
      return real + "; CREATE TRIGGER t AFTER INSERT ON " + table + " BEGIN UPDATE " + table +
             " SET title = 'changed' WHERE id = NEW.id; END";
    case Schema::kCostlyDefault:
      // The INSERT does not name pad, so a row takes the 4,000-character default; 60 rows carry
      // 240,000 characters no visit needs.
      return real + "; ALTER TABLE " + table + " ADD COLUMN pad TEXT DEFAULT '" + std::string(4000, 'p') + "'";
  }
  return real;
}

// One value of a column, of the type the input picks.
void bind_value(FuzzedDataProvider& in, sqlite3_stmt* statement, int index, bool address) {
  static const char* const kSchemes[] = {"https://", "http://", "ftp://", "javascript:", "HTTP://", ""};
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0:
      sqlite3_bind_null(statement, index);
      break;
    case 1:
      sqlite3_bind_int64(statement, index, in.ConsumeIntegral<int64_t>());
      break;
    case 2:
      // Starts just below zero so that the limits at 0 and 1 for counts and times are within
      // reach.
      sqlite3_bind_int64(statement, index, in.ConsumeIntegralInRange<int64_t>(-2, 20000000000000000));
      break;
    case 3:
      // The stored type can differ from the bound one: an INTEGER column turns 5.0 into the
      // integer 5 but keeps 5.5 as a real. This is why reference_visits asks SQLite for the type
      // of the stored value.
      sqlite3_bind_double(statement, index, in.ConsumeFloatingPoint<double>());
      break;
    case 4: {
      const std::string bytes = in.ConsumeRandomLengthString(40);
      // SQLITE_TRANSIENT makes SQLite copy the bytes, as the string is gone before the statement
      // runs. A blob keeps its type in text and integer columns alike, so it tests the type rules
      // directly.
      sqlite3_bind_blob(statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
      break;
    }
    default: {
      // Text, often an address; short enough that no reader cuts it.
      std::string text = address ? in.PickValueInArray(kSchemes) : "";
      // The bytes may be invalid UTF-8 or contain NUL, so the length is passed with them instead
      // of relying on a terminator.
      text += in.ConsumeRandomLengthString(60);
      sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      break;
    }
  }
}

// Filled in by make_database from the input; the caller needs it to choose the engine and to know
// how strictly to judge the result.
struct Made {
  bool chromium = true;
  Schema schema = Schema::kReal;
};

// Runs several statements separated by semicolons and stops at the first that fails, which the
// schemas with a view, trigger or ALTER TABLE rely on.
bool exec(sqlite3* db, const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }

// Writes the database; false when SQLite refused the schema (the input is then of no use).
bool make_database(FuzzedDataProvider& in, const std::string& path, Made& made) {
  made.chromium = in.ConsumeBool();
  made.schema = static_cast<Schema>(in.ConsumeIntegralInRange(0, 7));
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    // SQLite can hand back a handle even when opening fails, and it must still be closed.
    sqlite3_close(db);
    return false;
  }
  // One transaction without syncs: the file is made here, not kept.
  bool ok = exec(db, "PRAGMA synchronous=OFF") && exec(db, "BEGIN") &&
            exec(db, history_schema(made.schema, made.chromium)) && (!made.chromium || exec(db, kChromiumDownloads));
  // SQLite refuses a plain INSERT into a view, so for the two view schemas the rows go into the
  // table underneath.
  const bool into_data = made.schema == Schema::kView || made.schema == Schema::kRecursiveView;
  const std::string table = into_data ? "data" : made.chromium ? "urls" : "moz_places";
  const std::string time = made.chromium ? "last_visit_time" : "last_visit_date";
  const bool has_time = made.schema != Schema::kMissingColumn;
  const bool has_title = made.schema != Schema::kComputed;
  // The column order here must match the order of the binds below. With all columns, hidden is
  // parameter 6; without title or without the time it is parameter 5, hence the running `column`
  // counter.
  std::string sql = "INSERT INTO " + table + "(id, url" + (has_title ? ", title" : "") + ", visit_count" +
                    (has_time ? ", " + time : "") + ", hidden) VALUES(?, ?" + (has_title ? ", ?" : "") + ", ?" +
                    (has_time ? ", ?" : "") + ", ?)";
  sqlite3_stmt* insert = nullptr;
  ok = ok && sqlite3_prepare_v2(db, sql.c_str(), -1, &insert, nullptr) == SQLITE_OK;
  const int rows = in.ConsumeIntegralInRange(0, 60);
  for (int i = 0; ok && i < rows; ++i) {
    int column = 1;
    // Ids run from 1 without repeats, so the primary key never refuses a row.
    sqlite3_bind_int64(insert, column++, i + 1);
    if (in.ConsumeBool()) {
      // A row as the browser writes it, so that most inputs import something.
      const std::string url = "https://site" + std::to_string(in.ConsumeIntegral<uint16_t>()) + ".example/";
      const std::string title = "Title " + std::to_string(i);
      sqlite3_bind_text(insert, column++, url.data(), static_cast<int>(url.size()), SQLITE_TRANSIENT);
      if (has_title) sqlite3_bind_text(insert, column++, title.data(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
      // Counts of -1 and 0 are included because the browsers differ: the Firefox rule drops such a
      // row, the Chromium rule keeps it.
      sqlite3_bind_int64(insert, column++, in.ConsumeIntegralInRange<int64_t>(-1, 100000));
      if (has_time) sqlite3_bind_int64(insert, column++, in.ConsumeIntegralInRange<int64_t>(0, 14000000000000000));
    } else {
      bind_value(in, insert, column++, true);
      if (has_title) bind_value(in, insert, column++, false);
      bind_value(in, insert, column++, false);
      if (has_time) bind_value(in, insert, column++, false);
    }
    // Zero when either factor is zero, which favours visible rows; 1 to 3 all count as hidden for
    // Firefox.
    sqlite3_bind_int64(insert, column, in.ConsumeIntegralInRange(0, 1) * in.ConsumeIntegralInRange(0, 3));
    sqlite3_step(insert);  // a NOT NULL column refuses some rows; those are simply not there
    // A statement must be reset before it can be bound again. Old values survive a reset, but both
    // branches bind all parameters anew.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  if (ok && made.chromium) {
    const int downloads = in.ConsumeIntegralInRange(0, 8);
    for (int i = 0; i < downloads; ++i) {
      // /dev/null exists without being a regular file, and an empty tail gives the folder "/tmp/";
      // neither may come back as a saved download.
      const std::string target = in.ConsumeBool() ? "/dev/null" : "/tmp/" + in.ConsumeRandomLengthString(20);
      sqlite3_stmt* add = nullptr;
      sqlite3_prepare_v2(db, "INSERT INTO downloads(id, target_path, start_time, state, end_time) VALUES(?, ?, ?, ?, ?)",
                         -1, &add, nullptr);
      sqlite3_bind_int64(add, 1, i + 1);
      sqlite3_bind_text(add, 2, target.data(), static_cast<int>(target.size()), SQLITE_TRANSIENT);
      bind_value(in, add, 3, false);
      sqlite3_bind_int64(add, 4, in.ConsumeIntegralInRange(0, 2));
      bind_value(in, add, 5, false);
      sqlite3_step(add);
      sqlite3_finalize(add);
      // Added even if the download row was refused, for example for a NULL start time, so a chain
      // may exist without its download.
      exec(db, "INSERT INTO downloads_url_chains VALUES(" + std::to_string(i + 1) + ", 0, 'https://d.example/" +
                   std::to_string(i) + "')");
    }
  }
  // COMMIT comes first in the condition so that it is tried even after an earlier failure.
  ok = exec(db, "COMMIT") && ok;
  sqlite3_close(db);
  return ok;
}

using VisitKey = std::tuple<uint64_t, std::string, std::string, uint32_t>;

// The visits the real schema must give, read here with plain SQL and the rules applied in C++.
std::multiset<VisitKey> reference_visits(const std::string& path, bool chromium) {
  // A multiset ignores order but counts repeats: two rows with equal address, title, time and
  // count must be imported as two visits.
  std::multiset<VisitKey> visits;
  sqlite3* db = nullptr;
  check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK);
  // Chromium's hidden column plays no part in the rule, so a constant 0 takes its place and both
  // queries have the same five columns.
  const std::string sql = chromium ? "SELECT url, title, visit_count, last_visit_time, 0 FROM urls"
                                   : "SELECT url, title, visit_count, last_visit_date, hidden FROM moz_places";
  sqlite3_stmt* statement = nullptr;
  check(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK);
  while (sqlite3_step(statement) == SQLITE_ROW) {
    auto text_at = [&](int column, std::string& out) {
      // The type is tested before the text is fetched, because sqlite3_column_text would convert a
      // number or blob and hide what was stored.
      if (sqlite3_column_type(statement, column) != SQLITE_TEXT) return false;
      out.assign(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                 static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
      return kv::text::is_valid_utf8(out);
    };
    std::string url;
    std::string title;
    if (!text_at(0, url) || !(url.starts_with("http://") || url.starts_with("https://"))) continue;
    // A NULL title keeps the row with an empty title, while a blob or invalid UTF-8 drops the
    // whole row.
    if (sqlite3_column_type(statement, 1) != SQLITE_NULL && !text_at(1, title)) continue;
    if (sqlite3_column_type(statement, 2) != SQLITE_INTEGER || sqlite3_column_type(statement, 3) != SQLITE_INTEGER) {
      continue;
    }
    const int64_t count = sqlite3_column_int64(statement, 2);
    const int64_t time = sqlite3_column_int64(statement, 3);
    // Chromium with time 1 and count 0 passes; Firefox with time -1, count 1 and hidden 0 passes
    // too, since its time only has to be an integer.
    if (chromium ? time <= 0 : (count <= 0 || sqlite3_column_int64(statement, 4) != 0)) continue;
    // Times and counts go through the import's own conversions, so the comparison tests which rows
    // are chosen, not the conversions themselves.
    visits.insert({chromium ? kv::import::chromium_time(time) : kv::import::firefox_time(time), url, title,
                   kv::import::visit_count(count)});
  }
  sqlite3_finalize(statement);
  sqlite3_close(db);
  return visits;
}

// Maps file names to full contents, so a changed byte, a missing file or an extra one, such as a
// journal, makes two snapshots differ.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  return files;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kv::fuzz::TempFolder& root = kv::fuzz::run_folder("import-db");
  if (root.path().empty()) return 0;
  const fs::path profile = fs::path(root.path()) / "profile";
  const fs::path local_data = fs::path(root.path()) / "data";
  std::error_code ec;
  // The root folder is shared by all inputs, so the last database must go first; its tables would
  // make CREATE TABLE fail.
  fs::remove_all(profile, ec);
  fs::create_directories(profile);
  fs::create_directories(local_data);

  FuzzedDataProvider in(data, size);
  Made made;
  // The browser is not chosen until make_database runs, so this name may be the wrong one; the
  // rename below corrects it once the database is closed.
  const std::string database = (profile / (in.ConsumeBool() ? "History" : "places.sqlite")).string();
  if (!make_database(in, database, made)) return 0;
  const std::string path = (profile / (made.chromium ? "History" : "places.sqlite")).string();
  if (path != database) fs::rename(database, path);

  // Must come after the rename and before the import, or the comparison would blame the import for
  // changes made here.
  const auto before = snapshot(profile);
  kv::ImportSwitches switches;
  switches.history = true;
  switches.downloads = made.chromium;
  kv::ImportSource source;
  source.engine = made.chromium ? kv::BrowserEngine::Chromium : kv::BrowserEngine::Firefox;
  source.path = profile.string();
  // A read that runs long ends well inside the run's time-out.
  const kv::import::ReadLimits limits{std::chrono::milliseconds(3000), kv::import::kImportReadLimits.memory_bytes};
  const kv::Result<kv::ImportResult> result =
      kv::import::import_browser_data(source, switches, local_data.string(), limits);
  // Both checks stand before the result is looked at, so a failed import must also leave the
  // profile intact and clear its copy.
  check(snapshot(profile) == before);
  check(fs::is_empty(local_data));

  if (!result) {
    static const std::set<std::string> kErrors = {"unreadable", "locked", "invalid", "too large",
                                                  "not enough disk space"};
    // Even a listed error counts as broken for the real schema: odd values there may cost rows,
    // never the import.
    check(made.schema != Schema::kReal && kErrors.contains(result.error()));
    return 0;
  }
  check(result->history.size() <= kv::import::kMaxImportedVisits);
  std::multiset<VisitKey> visits;
  for (const kv::Visit& visit : result->history) {
    // These rules hold for all schemas, as a view or trigger may alter which rows and titles are
    // seen but not what a valid visit is.
    check(visit.url.starts_with("http://") || visit.url.starts_with("https://"));
    check(kv::text::is_valid_utf8(visit.url) && kv::text::is_valid_utf8(visit.title) && visit.count >= 1);
    visits.insert({visit.last, visit.url, visit.title, visit.count});
  }
  for (const kv::SavedDownload& download : result->downloads) {
    check(fs::is_regular_file(download.path));
  }
  // Reads the profile's own file, which the snapshot check has just shown to be unchanged by the
  // import.
  if (made.schema == Schema::kReal) check(visits == reference_visits(path, made.chromium));
  return 0;
}
