// The history is read with the other browser's own ordering column; only the addresses the
// merge can keep are taken, their titles cut to what it keeps.
#include "import/chromium_history.h"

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
  Result<std::size_t> rows = read_rows(db, kHistorySql, {limit}, out);
  if (!rows) return make_error(rows.error());
  return ok_result();
}

}  // namespace kv::import
