#include "import/database_copy.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "base/text/utf8.h"
#include "import/import_files.h"
#include "import/rollback_journal.h"

namespace kv::import {
namespace {

namespace fs = std::filesystem;

// Shared by the whole process, so two imports at once get different names: process 812 makes
// "korvel-import-812-0", then "korvel-import-812-1".
std::atomic<uint64_t> temp_folder_counter{0};

// Tries names until one did not exist yet: mkdir fails on any existing entry (a link
// included), so the folder is always our own and nobody else can read into it.
Result<std::string> make_temp_folder(const std::string& parent) {
  std::error_code ignored;
  // A failure here is not lost: mkdir below then fails with its own error, which is returned.
  fs::create_directories(parent, ignored);
  std::string base = parent + "/" + kTempFolderPrefix + std::to_string(::getpid()) + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string folder = base + std::to_string(temp_folder_counter.fetch_add(1));
    if (::mkdir(folder.c_str(), 0700) == 0) return folder;
    // Only a taken name is worth another try; with other errors, such as a missing parent or a
    // full disk, the next name would fail as well.
    if (errno != EEXIST) return make_error(std::strerror(errno));
  }
  return make_error(std::strerror(EEXIST));
}

void remove_folder(const std::string& folder) {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

// Once per thousand steps of a statement: past the deadline or the memory ceiling, it stops.
int stop_when_over(void* context) {
  const auto* watch = static_cast<const ReadWatch*>(context);
  return std::chrono::steady_clock::now() > watch->deadline || sqlite3_memory_used() > watch->memory_ceiling;
}

// Views and triggers of the file cannot call functions with side effects (trusted schema off);
// the defensive setting keeps the schema and the file's pages from being written through SQL;
// sorting and temporary tables stay in memory, under the watch, instead of files in the
// system's temporary folder.
bool make_read_only_data(sqlite3* db, ReadWatch* watch) {
  if (sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr) != SQLITE_OK ||
      sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr) != SQLITE_OK) {
    return false;
  }
  sqlite3_limit(db, SQLITE_LIMIT_LENGTH, kMaxValueBytes);
  sqlite3_progress_handler(db, 1000, stop_when_over, watch);
  return sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, nullptr) == SQLITE_OK;
}

Result<SqliteConnection> open_copy(const std::string& path, ReadWatch* watch) {
  if (!text::is_valid_utf8(path) || path.find('\0') != std::string::npos) {
    return make_error("unreadable");
  }
  sqlite3* raw = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  SqliteConnection db(raw);
  if (rc != SQLITE_OK || !make_read_only_data(raw, watch)) return make_error("unreadable");
  return db;
}

}  // namespace

void SqliteCloser::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

Result<ImportDatabaseCopy> copy_database_for_import(const std::string& source,
                                                    const std::string& temp_parent, ReadLimits limits) {
  Result<std::string> folder = make_temp_folder(temp_parent);
  if (!folder) return make_error(folder.error());
  std::string name = fs::path(source).filename().string();
  if (name.empty() || name == "." || name == "..") {
    remove_folder(*folder);
    return make_error("invalid");
  }
  // Checked before a byte is written: the copies can reach the caps, and a full disk would
  // cost the user's own files their next save. Files over their cap are not copied at all.
  uint64_t needed = 0;
  for (const char* suffix : {"", "-wal", "-journal"}) {
    uint64_t size = regular_file_size(source + suffix);
    if (size <= kMaxDatabaseBytes) needed += size;
  }
  if (Result<void> room = check_free_space(*folder, needed); !room) {
    remove_folder(*folder);
    return make_error(room.error());
  }
  std::string copy = *folder + "/" + name;
  Result<void> copied = copy_regular_file(source, copy, kMaxDatabaseBytes);
  if (!copied) {
    remove_folder(*folder);
    return make_error(copied.error() == kTooLargeError ? kTooLargeError : "locked");
  }
  for (const char* suffix : {"-wal", "-journal"}) {
    // A companion that is missing or cannot be copied is left out; SQLite then reads the
    // database as the last checkpoint left it.
    (void)copy_regular_file(source + suffix, copy + suffix, kMaxDatabaseBytes);
  }
  drop_super_journal_record(copy + "-journal");
  auto watch = std::make_unique<ReadWatch>(ReadWatch{std::chrono::steady_clock::now() + limits.time,
                                                      sqlite3_memory_used() + static_cast<int64_t>(limits.memory_bytes)});
  Result<SqliteConnection> db = open_copy(copy, watch.get());
  if (!db) {
    remove_folder(*folder);
    return make_error(db.error());
  }
  return ImportDatabaseCopy{*folder, std::move(watch), std::move(*db)};
}

void drop_import_temp_copy(ImportDatabaseCopy& copy) {
  // Closing comes first, since SQLite may still use the files in the folder while it closes.
  copy.db.reset();
  if (!copy.folder.empty()) remove_folder(copy.folder);
  // An empty folder name makes a second call do nothing.
  copy.folder.clear();
}

void remove_import_temp_leftovers(const std::string& temp_parent) {
  std::error_code error;
  fs::directory_iterator it(temp_parent, error);
  if (error) return;
  for (const fs::directory_entry& entry : it) {
    std::string name = entry.path().filename().string();
    // The process id in the name is not compared, so a folder in use would be removed too; hence
    // the start-up rule.
    if (std::string_view(name).starts_with(kTempFolderPrefix)) remove_folder(entry.path().string());
  }
}

}  // namespace kv::import
