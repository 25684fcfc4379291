// Private copies of the other browsers' databases. A database is never opened in place: the
// file and its "-wal" and "-journal" companions are copied into a fresh folder (mode 0700,
// created where it did not exist yet) inside the browser's own local data folder, and the copy
// is opened there. The folder goes when the reading is done; leftovers of a run that never
// finished (a crash, a close during an import) are removed at start-up. Import worker thread.
#pragma once

#include <memory>
#include <string>

#include "base/result.h"

struct sqlite3;

namespace kv::import {

// Every temporary folder's name starts with this, then the process id, "-" and a counter.
inline constexpr const char* kTempFolderPrefix = "korvel-import-";

struct SqliteCloser {
  void operator()(sqlite3* db) const;
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteCloser>;

struct ImportDatabaseCopy {
  std::string folder;  // the temporary folder
  SqliteConnection db;  // the open copy
};

// Copies `source` into a new temporary folder under `temp_parent` and opens the copy.
// Errors: the system's text when the folder cannot be made; "invalid" for a path without a
// file name; "not enough disk space" when the database and its companions would not fit
// (with a reserve to spare); "locked" when the database cannot be copied, "too large" when it
// is over the cap; "unreadable" when the copy cannot be opened.
Result<ImportDatabaseCopy> copy_database_for_import(const std::string& source,
                                                    const std::string& temp_parent);

// Closes the connection, then removes the folder with everything in it (failures ignored).
void drop_import_temp_copy(ImportDatabaseCopy& copy);

// Removes every temporary folder an earlier process left in `temp_parent`. Start-up only,
// before any import can run.
void remove_import_temp_leftovers(const std::string& temp_parent);

}  // namespace kv::import
