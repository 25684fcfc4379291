// urls has no index on last_visit_time, so taking its newest rows sorts the whole table: in a
// file written in time order every row enters the sort and pushes another out, 1.3 s for a
// million rows. visits has an index on visit_time (the time of every visit, urls.last_visit_time
// being its address's newest). Walking it backwards until 10,000 addresses were seen gives a
// time that the 10,000th newest address reaches; the sort then takes only the rows at that time
// or later. When fewer than 10,000 rows are, the guess was wrong and the whole table is sorted
// as before. Either way the rows chosen are those of the plain statement: when at least the
// limit's number of rows are at that time or later, the newest of them are the newest of all.
#include "import/chromium_history.h"

#include <sqlite3.h>

#include <optional>
#include <unordered_set>

#include "import/import_browser_data.h"
#include "import/import_time.h"
#include "import/kept_values.h"
#include "import/sqlite_rows.h"
#include "import/table_shape.h"

namespace kv::import {
namespace {

using enum ColumnKind;

constexpr const char* kHistorySql =
    "SELECT url, COALESCE(title, ''), visit_count, last_visit_time FROM urls "
    "WHERE last_visit_time > 0 ORDER BY last_visit_time DESC LIMIT ?1";
constexpr const char* kRecentHistorySql =
    "SELECT url, COALESCE(title, ''), visit_count, last_visit_time FROM urls "
    "WHERE last_visit_time > 0 AND last_visit_time >= ?2 ORDER BY last_visit_time DESC LIMIT ?1";
// The largest row id of urls, at least its number of rows.
constexpr const char* kLastUrlRowSql = "SELECT max(rowid) FROM urls LIMIT ?1";
// A whole (not partial) index whose first column is visits.visit_time.
constexpr const char* kVisitTimeIndexSql =
    "SELECT 1 FROM pragma_index_list('visits') l, pragma_index_info(l.name) i "
    "WHERE l.partial = 0 AND i.seqno = 0 AND i.name = 'visit_time' COLLATE NOCASE LIMIT ?1";
constexpr const char* kRecentVisitsSql = "SELECT url, visit_time FROM visits ORDER BY visit_time DESC LIMIT ?1";
// Visits walked at most while looking for the limit's number of addresses.
constexpr int64_t kMaxVisitsWalked = 20 * static_cast<int64_t>(kMaxImportedVisits);

// The visit time at which the limit's number of distinct addresses have been visited, walking
// back from the newest visit; none when visits is no stored table with such an index, or the
// walk ends first. Only a guess: nothing here decides which rows are read.
std::optional<int64_t> recent_visit_time(sqlite3* db) {
  // A table that cannot hold more rows than the limit is sorted whole at no cost to spare.
  std::optional<int64_t> last_row;
  (void)for_each_row(db, kLastUrlRowSql, {1}, {kInteger},
                     [&](const SqliteRow& row) { last_row = row.integers[0]; });
  if (last_row && *last_row <= static_cast<int64_t>(kMaxImportedVisits)) return std::nullopt;
  if (!check_stored_table(db, "visits", {"url", "visit_time"})) return std::nullopt;
  Result<std::size_t> indexed = for_each_row(db, kVisitTimeIndexSql, {1}, {}, [](const SqliteRow&) {});
  if (!indexed || *indexed == 0) return std::nullopt;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, kRecentVisitsSql, -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return std::nullopt;
  }
  Statement statement(raw);
  if (sqlite3_bind_int64(raw, 1, kMaxVisitsWalked) != SQLITE_OK) return std::nullopt;
  std::unordered_set<int64_t> seen;
  seen.reserve(kMaxImportedVisits);
  while (sqlite3_step(raw) == SQLITE_ROW) {
    if (sqlite3_column_type(raw, 0) != SQLITE_INTEGER || sqlite3_column_type(raw, 1) != SQLITE_INTEGER) continue;
    seen.insert(sqlite3_column_int64(raw, 0));
    if (seen.size() == kMaxImportedVisits) return sqlite3_column_int64(raw, 1);
  }
  return std::nullopt;
}

Result<std::size_t> read_rows(sqlite3* db, const char* sql, std::initializer_list<int64_t> parameters,
                              std::vector<Visit>& out) {
  return for_each_row(db, sql, parameters, {kText, kText, kInteger, kInteger}, [&](const SqliteRow& row) {
    if (!is_importable_address(row.texts[0])) return;
    out.push_back(Visit{row.texts[0], visit_title_to_keep(row.texts[1]), chromium_time(row.integers[3]),
                        visit_count(row.integers[2])});
  });
}

}  // namespace

Result<void> read_chromium_history(sqlite3* db, std::vector<Visit>& out) {
  Result<void> shape = check_stored_table(db, "urls", {"url", "title", "visit_count", "last_visit_time"});
  if (!shape) return shape;
  const auto limit = static_cast<int64_t>(kMaxImportedVisits);
  if (std::optional<int64_t> since = recent_visit_time(db); since && *since > 1) {
    std::vector<Visit> recent;
    Result<std::size_t> rows = read_rows(db, kRecentHistorySql, {limit, *since}, recent);
    if (!rows) return make_error(rows.error());
    if (*rows == static_cast<std::size_t>(limit)) {
      out = std::move(recent);
      return ok_result();
    }
  }
  Result<std::size_t> rows = read_rows(db, kHistorySql, {limit}, out);
  if (!rows) return make_error(rows.error());
  return ok_result();
}

}  // namespace kv::import
