#include "import/table_shape.h"

#include <sqlite3.h>

#include <string>

#include "import/sqlite_rows.h"

namespace kv::import {
namespace {

// Names in SQL compare without regard to ASCII case.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Null means the statement could not be prepared or bound. The name is bound as a value, so no
// character in it can change the SQL; SQLITE_TRANSIENT makes SQLite copy it, so the view need not
// outlive the call.
Statement prepare(sqlite3* db, const char* sql, std::string_view table) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
    sqlite3_finalize(raw);
    return nullptr;
  }
  Statement statement(raw);
  if (sqlite3_bind_text(raw, 1, table.data(), static_cast<int>(table.size()), SQLITE_TRANSIENT) != SQLITE_OK) {
    return nullptr;
  }
  return statement;
}

// The view points into SQLite's memory and holds only until the statement is stepped again or
// finalized.
std::string_view column_text(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  return text ? std::string_view(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
              : std::string_view();
}

}  // namespace

Result<void> check_stored_table(sqlite3* db, std::string_view table, std::initializer_list<std::string_view> columns) {
  Statement kind = prepare(db, "SELECT type FROM pragma_table_list WHERE schema = 'main' AND name = ?1 COLLATE NOCASE", table);
  if (!kind) return make_error("unreadable");
  int rc = sqlite3_step(kind.get());
  // No row means no such table in the main schema, which passes.
  if (rc == SQLITE_DONE) return ok_result();
  if (rc != SQLITE_ROW) return make_error("unreadable");
  if (column_text(kind.get(), 0) != "table") return make_error("invalid");

  // Hidden 2 and 3 are computed columns (virtual and stored), 1 a virtual table's hidden one.
  Statement layout = prepare(db, "SELECT name, hidden FROM pragma_table_xinfo(?1, 'main')", table);
  if (!layout) return make_error("unreadable");
  while ((rc = sqlite3_step(layout.get())) == SQLITE_ROW) {
    // Hidden 0 is an ordinary column. Others matter only if the import reads them: a computed
    // column outside `columns` does not fail the table.
    if (sqlite3_column_int64(layout.get(), 1) == 0) continue;
    std::string_view name = column_text(layout.get(), 0);
    for (std::string_view wanted : columns) {
      if (same_name(name, wanted)) return make_error("invalid");
    }
  }
  // The loop also ends on an error, and only SQLITE_DONE proves that every column was seen.
  return rc == SQLITE_DONE ? ok_result() : make_error("unreadable");
}

}  // namespace kv::import
