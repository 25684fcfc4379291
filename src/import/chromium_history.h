// The history of a Chromium-family History database: the 10,000 addresses of `urls` visited
// last. Import worker thread.
#pragma once

#include <vector>

#include "base/result.h"
#include "store/store.h"

struct sqlite3;

namespace kv::import {

// The rows of `urls` with last_visit_time > 0, newest first, at most 10,000 (the limit applies
// before the address filter); only addresses the merge can keep, titles cut to what it keeps.
// Errors: "invalid" when urls is no stored table, "unreadable" as for_each_row.
Result<void> read_chromium_history(sqlite3* db, std::vector<Visit>& out);

}  // namespace kv::import
