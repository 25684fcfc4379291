// Runs one read statement of an import over a private database copy: exactly one parameter,
// the row limit, and columns read with their expected types. Import worker thread.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/result.h"

struct sqlite3;

namespace kv::import {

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

// Hands every row of `sql` (limit bound to its only parameter) to `take`. A row where any
// column does not hold its kind (text that is not valid UTF-8 included) is skipped. Errors:
// "unreadable" when the statement cannot be prepared or bound, and when stepping fails (a
// damaged copy, an I/O error), so a partial read is never taken for the whole.
Result<void> for_each_row(sqlite3* db, const char* sql, int64_t limit,
                          std::initializer_list<ColumnKind> kinds,
                          const std::function<void(const SqliteRow&)>& take);

}  // namespace kv::import
