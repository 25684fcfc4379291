// Private copies of the other browsers' databases. A database is never opened in place: the
// file and its "-wal" and "-journal" companions are copied into a fresh folder (mode 0700,
// created where it did not exist yet) inside the browser's own local data folder, and the copy
// is opened there. The folder goes when the reading is done; leftovers of a run that never
// finished (a crash, a close during an import) are removed at start-up. Import worker thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "base/result.h"

struct sqlite3;

namespace kv::import {

// Every temporary folder's name starts with this, then the process id, "-" and a counter.
inline constexpr const char* kTempFolderPrefix = "korvel-import-";

// The copy is another program's file and is read as data: its schema is untrusted, the
// connection defensive, and every read bounded. Past its time, or once SQLite's memory has
// grown by more than `memory_bytes` since the copy was opened, a statement stops and the read
// fails as "unreadable".
struct ReadLimits {
  std::chrono::milliseconds time{30000};
  uint64_t memory_bytes = uint64_t{256} << 20;
};
inline constexpr ReadLimits kImportReadLimits{};
// The longest text or blob a statement may read or make (SQLITE_LIMIT_LENGTH): twice the
// longest address the other browsers store, so no real value reaches it, while a row of any
// file costs a few of these at most.
inline constexpr int kMaxValueBytes = 4 << 20;

// What the progress handler of a copy's connection checks.
struct ReadWatch {
  std::chrono::steady_clock::time_point deadline;
  int64_t memory_ceiling = 0;
};

struct SqliteCloser {
  void operator()(sqlite3* db) const;
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteCloser>;

struct ImportDatabaseCopy {
  std::string folder;  // the temporary folder
  std::unique_ptr<ReadWatch> watch;  // outlives the connection, which points at it
  SqliteConnection db;  // the open copy
};

// Copies `source` into a new temporary folder under `temp_parent` and opens the copy.
// Errors: the system's text when the folder cannot be made; "invalid" for a path without a
// file name; "not enough disk space" when the database and its companions would not fit
// (with a reserve to spare); "locked" when the database cannot be copied, "too large" when it
// is over the cap; "unreadable" when the copy cannot be opened.
Result<ImportDatabaseCopy> copy_database_for_import(const std::string& source,
                                                    const std::string& temp_parent,
                                                    ReadLimits limits = kImportReadLimits);

// Closes the connection, then removes the folder with everything in it (failures ignored).
void drop_import_temp_copy(ImportDatabaseCopy& copy);

// Removes every temporary folder an earlier process left in `temp_parent`. Start-up only,
// before any import can run.
void remove_import_temp_leftovers(const std::string& temp_parent);

}  // namespace kv::import
