/*
 * Runs a limited query and passes on rows whose columns have the expected types. for_each_row
 * prepares and binds the statement, then steps it; read_row checks each result and fills one
 * reused row buffer. A mismatched row is skipped and reading goes on, while an SQLite error ends
 * the whole read.
 */
#include "import/sqlite_rows.h"

#include <sqlite3.h>

#include <memory>
#include <string_view>

#include "base/text/utf8.h"

namespace kv::import {
namespace {

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

bool read_text(sqlite3_stmt* statement, int column, bool null_allowed, std::string& out) {
  int type = sqlite3_column_type(statement, column);
  if (type == SQLITE_NULL && null_allowed) {
    out.clear();
    return true;
  }
  // SQLite would convert a number or blob to text on request, so the stored type is checked before
  // the value is fetched.
  if (type != SQLITE_TEXT) return false;
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  // The size is asked for after the text, so it counts the bytes of the UTF-8 form just returned.
  int size = sqlite3_column_bytes(statement, column);
  std::string_view text(bytes ? bytes : "", bytes ? static_cast<size_t>(size) : 0);
  if (!text::is_valid_utf8(text)) return false;
  out.assign(text);
  return true;
}

// On false the row may be partly overwritten, so the caller must not use it.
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

Result<void> for_each_row(sqlite3* db, const char* sql, int64_t limit,
                          std::initializer_list<ColumnKind> kinds,
                          const std::function<void(const SqliteRow&)>& take) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return make_error("unreadable");
  Statement statement(raw);
  // SQL that is empty or only a comment prepares without error but yields a null statement, hence
  // the separate check.
  if (!statement || sqlite3_bind_parameter_count(raw) != 1 ||
      sqlite3_bind_int64(raw, 1, limit) != SQLITE_OK) {
    return make_error("unreadable");
  }
  // Reused for every row: `take` must copy what it wants to keep. Both vectors span all columns,
  // so an index is the column number in either.
  SqliteRow row;
  row.texts.resize(kinds.size());
  row.integers.resize(kinds.size());
  for (;;) {
    int rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE) return ok_result();
    if (rc != SQLITE_ROW) return make_error("unreadable");
    if (read_row(raw, kinds, row)) take(row);
  }
}

}  // namespace kv::import
