// Runs one read statement of an import over a private database copy: exactly one parameter,
// the row limit, and columns read with their expected types. Import worker thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kv::import {

struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const;
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

enum class ColumnKind {
  kText,          // text, valid UTF-8
  kOptionalText,  // text as above, or NULL read as ""
  kInteger,       // a 64-bit integer
};

// One row as read: texts[i] for text columns, integers[i] for integer columns.
struct SqliteRow {
  std::vector<std::string> texts;
  std::vector<int64_t> integers;
};

// Hands every row of `sql` to `take`, with `parameters` bound in order (the statement must have
// exactly that many; the row limit comes first). A row where any column does not hold its kind
// (text that is not valid UTF-8 included) is skipped. Returns the number of rows stepped,
// skipped ones included. Errors: "unreadable" when the statement cannot be prepared or bound,
// and when stepping fails (a damaged copy, an I/O error, a read over its time or memory limit),
// so a partial read is never taken for the whole.
Result<std::size_t> for_each_row(sqlite3* db, const char* sql, std::initializer_list<int64_t> parameters,
                                 std::initializer_list<ColumnKind> kinds,
                                 const std::function<void(const SqliteRow&)>& take);

}  // namespace kv::import
