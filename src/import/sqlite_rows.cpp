/*
 * Steps a prepared statement and passes on the rows whose columns hold the expected types. A row
 * that fails its check is skipped and stepping goes on, while an SQLite error ends the whole read.
 */
#include "import/sqlite_rows.h"

#include <sqlite3.h>

#include <string_view>

#include "base/text/utf8.h"

namespace kv::import {
namespace {

// The type is checked before the text is fetched, because sqlite3_column_text would turn a number
// into text and hide the mismatch.
bool read_text(sqlite3_stmt* statement, int column, bool null_allowed, std::string& out) {
  int type = sqlite3_column_type(statement, column);
  if (type == SQLITE_NULL && null_allowed) {
    out.clear();
    return true;
  }
  if (type != SQLITE_TEXT) return false;
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  int size = sqlite3_column_bytes(statement, column);
  std::string_view text(bytes ? bytes : "", bytes ? static_cast<size_t>(size) : 0);
  if (!text::is_valid_utf8(text)) return false;
  out.assign(text);
  return true;
}

// A false return can leave the row half overwritten, so the caller must not use it then.
bool read_row(sqlite3_stmt* statement, std::initializer_list<ColumnKind> kinds, SqliteRow& row) {
  int column = 0;
  for (ColumnKind kind : kinds) {
    if (kind == ColumnKind::kInteger) {
      if (sqlite3_column_type(statement, column) != SQLITE_INTEGER) return false;
      row.integers[column] = sqlite3_column_int64(statement, column);
    } else if (!read_text(statement, column, kind == ColumnKind::kOptionalText, row.texts[column])) {
      return false;
    }
    ++column;
  }
  return true;
}

}  // namespace

void StatementFinalizer::operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }

Result<std::size_t> for_each_row(sqlite3* db, const char* sql, std::initializer_list<int64_t> parameters,
                                 std::initializer_list<ColumnKind> kinds,
                                 const std::function<void(const SqliteRow&)>& take) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return make_error("unreadable");
  Statement statement(raw);
  // Preparing blank SQL succeeds with a null statement. A parameter left unbound would silently
  // read as NULL, hence the exact count.
  if (!statement || sqlite3_bind_parameter_count(raw) != static_cast<int>(parameters.size())) {
    return make_error("unreadable");
  }
  // SQLite numbers parameters from 1, but columns from 0.
  int at = 1;
  for (int64_t value : parameters) {
    if (sqlite3_bind_int64(raw, at++, value) != SQLITE_OK) return make_error("unreadable");
  }
  // One row is reused for the whole read, so `take` must copy what it wants to keep.
  SqliteRow row;
  row.texts.resize(kinds.size());
  row.integers.resize(kinds.size());
  // With three rows of which one is skipped, `take` runs twice and the result is 3.
  for (std::size_t stepped = 0;; ++stepped) {
    int rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE) return stepped;
    if (rc != SQLITE_ROW) return make_error("unreadable");
    if (read_row(raw, kinds, row)) take(row);
  }
}

}  // namespace kv::import
