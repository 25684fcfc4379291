// The tables an import reads must be what their names claim. In another browser's file any name
// can be a view (a query that never ends, or yields gigabytes from a few bytes), a virtual
// table, or a table whose columns are computed when read. Import worker thread.
#pragma once

#include <initializer_list>
#include <string_view>

#include "base/result.h"

struct sqlite3;

namespace kv::import {

// Ok when `table` is an ordinary table of the copy and none of `columns` is computed or hidden,
// and when there is no such table at all (the read then fails as its statement cannot be
// prepared). "invalid" for a view, a virtual or shadow table, or a computed column;
// "unreadable" when the schema cannot be read.
Result<void> check_stored_table(sqlite3* db, std::string_view table, std::initializer_list<std::string_view> columns);

}  // namespace kv::import
