// Fake other-browser profiles for the import tests: databases with the other browsers' table
// layouts, Bookmarks and Local State texts, profiles.ini files, all inside a test's folder.
#pragma once

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace kv::testing {

// Builds small browser databases and plain files for import tests to read. A test opens a
// FixtureDb on a path, has one of the create functions lay down the tables, then adds rows through
// the insert helpers, which bind their values with run(). The tables must come first, because a
// statement that fails throws. Times are stored as given, so callers pass them already in that
// browser's microsecond clock, which the two conversion helpers compute from Unix seconds. SqlNull
// is the choice that puts a NULL in a column where a helper accepts any SqlValue.
struct SqlNull {};
using SqlValue = std::variant<SqlNull, int64_t, std::string>;

// One SQLite database a test writes. Statements that fail throw, so a broken fixture shows.
class FixtureDb {
 public:
  explicit FixtureDb(const std::string& path) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("open " + path);
  }
  // sqlite3_close refuses while a statement is still open. run() finalizes its own; code that
  // prepares one through get() must do so before this object goes.
  ~FixtureDb() { sqlite3_close(db_); }
  // A copy would share the handle and close it a second time.
  FixtureDb(const FixtureDb&) = delete;
  FixtureDb& operator=(const FixtureDb&) = delete;

  // Takes several statements separated by semicolons, as the create functions need, and stops at
  // the first that fails.
  void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      // SQLite allocates the message, so it is copied before being freed and before the throw
      // leaves the function.
      std::string text = message ? message : "?";
      sqlite3_free(message);
      throw std::runtime_error(sql + ": " + text);
    }
  }

  // Runs `sql` with the values bound in order; a std::string whose `blob` flag is wanted goes
  // through insert_blob instead.
  void run(const std::string& sql, const std::vector<SqlValue>& values) {
    sqlite3_stmt* statement = nullptr;
    // Compiles just the first statement in the text; anything after its semicolon is ignored, so
    // scripts belong in exec().
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      throw std::runtime_error("prepare " + sql + ": " + sqlite3_errmsg(db_));
    }
    for (size_t i = 0; i < values.size(); ++i) {
      // SQLite numbers parameters from 1: values[0] goes to the first question mark. Parameters
      // left without a value stay NULL.
      int at = static_cast<int>(i + 1);
      // get_if gives null for a type the variant does not hold, so what is neither integer nor
      // text falls through to NULL. Text is bound by length, and SQLITE_TRANSIENT makes SQLite
      // copy it.
      if (auto* n = std::get_if<int64_t>(&values[i])) sqlite3_bind_int64(statement, at, *n);
      else if (auto* s = std::get_if<std::string>(&values[i]))
        sqlite3_bind_text(statement, at, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
      else sqlite3_bind_null(statement, at);
    }
    // One step completes an INSERT. A query that yields a row returns SQLITE_ROW instead and ends
    // in the throw below.
    int rc = sqlite3_step(statement);
    // Finalized before the result is checked, so a failed step does not leave the statement open;
    // the connection still holds the error text.
    sqlite3_finalize(statement);
    if (rc != SQLITE_DONE) throw std::runtime_error("step " + sql + ": " + sqlite3_errmsg(db_));
  }

  // The handle stays owned by this object; callers must not close it.
  sqlite3* get() { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Microseconds of a Unix second in the two browsers' clocks.
inline int64_t chromium_micros(int64_t unix_seconds) { return (unix_seconds + 11644473600) * 1000000; }
// No shift of epoch here: second 1 becomes 1000000, while chromium_micros(0) is already
// 11644473600000000.
inline int64_t firefox_micros(int64_t unix_seconds) { return unix_seconds * 1000000; }

// A Chromium-family History database with the tables the import reads.
inline void create_chromium_history(FixtureDb& db) {
  // Columns that are NOT NULL without a default, such as target_path, state and end_time, must be
  // named by the insert helpers; the rest fall back to their defaults.
  db.exec(
      "CREATE TABLE urls(id INTEGER PRIMARY KEY AUTOINCREMENT, url LONGVARCHAR, title LONGVARCHAR,"
      " visit_count INTEGER DEFAULT 0 NOT NULL, typed_count INTEGER DEFAULT 0 NOT NULL,"
      " last_visit_time INTEGER NOT NULL, hidden INTEGER DEFAULT 0 NOT NULL);"
      "CREATE TABLE downloads(id INTEGER PRIMARY KEY, guid VARCHAR NOT NULL DEFAULT '',"
      " current_path LONGVARCHAR NOT NULL DEFAULT '', target_path LONGVARCHAR NOT NULL,"
      " start_time INTEGER NOT NULL, received_bytes INTEGER NOT NULL DEFAULT 0,"
      " total_bytes INTEGER NOT NULL DEFAULT 0, state INTEGER NOT NULL, danger_type INTEGER NOT NULL DEFAULT 0,"
      " interrupt_reason INTEGER NOT NULL DEFAULT 0, end_time INTEGER NOT NULL, opened INTEGER NOT NULL DEFAULT 0,"
      " referrer VARCHAR NOT NULL DEFAULT '', tab_url VARCHAR NOT NULL DEFAULT '', mime_type VARCHAR(255) NOT NULL DEFAULT '');"
      "CREATE TABLE downloads_url_chains(id INTEGER NOT NULL, chain_index INTEGER NOT NULL,"
      " url LONGVARCHAR NOT NULL, PRIMARY KEY (id, chain_index));");
}

// The visits table of a Chromium-family History, with the indexes the browser makes.
inline void create_chromium_visits(FixtureDb& db) {
  db.exec(
      "CREATE TABLE visits(id INTEGER PRIMARY KEY AUTOINCREMENT, url INTEGER NOT NULL, visit_time INTEGER NOT NULL,"
      " from_visit INTEGER, transition INTEGER DEFAULT 0 NOT NULL, segment_id INTEGER,"
      " visit_duration INTEGER DEFAULT 0 NOT NULL);"
      "CREATE INDEX visits_url_index ON visits (url);"
      "CREATE INDEX visits_from_index ON visits (from_visit);"
      "CREATE INDEX visits_time_index ON visits (visit_time);");
}

inline void add_chromium_visit_time(FixtureDb& db, int64_t url_id, int64_t micros) {
  db.run("INSERT INTO visits(url, visit_time) VALUES(?, ?)", {url_id, micros});
}

// Address and title are SqlValue so a test can store NULL in either; the row id is assigned by
// SQLite.
inline void add_chromium_visit(FixtureDb& db, const SqlValue& url, const SqlValue& title, int64_t count,
                               int64_t last_micros) {
  db.run("INSERT INTO urls(url, title, visit_count, last_visit_time) VALUES(?, ?, ?, ?)",
         {url, title, count, last_micros});
}

// The arguments run state, start, end, but the columns run start_time, state, end_time; the value
// list follows the columns. The source address is not part of this row and goes in through
// add_chromium_chain with the same id.
inline void add_chromium_download(FixtureDb& db, int64_t id, const std::string& target, int64_t state,
                                  int64_t start_micros, int64_t end_micros) {
  db.run("INSERT INTO downloads(id, target_path, start_time, state, end_time) VALUES(?, ?, ?, ?, ?)",
         {id, target, start_micros, state, end_micros});
}

// The pair of id and index is the primary key, so adding the same index twice for one download
// throws.
inline void add_chromium_chain(FixtureDb& db, int64_t id, int64_t index, const std::string& url) {
  db.run("INSERT INTO downloads_url_chains(id, chain_index, url) VALUES(?, ?, ?)", {id, index, url});
}

// A Firefox places.sqlite with the tables the import reads.
inline void create_firefox_places(FixtureDb& db) {
  // Besides the tables this seeds two annotation names: id 1 for the destination file and id 2 for
  // the metadata. add_firefox_download refers to them by number.
  db.exec(
      "CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR,"
      " rev_host LONGVARCHAR, visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL,"
      " typed INTEGER DEFAULT 0 NOT NULL, frecency INTEGER DEFAULT -1 NOT NULL,"
      " last_visit_date INTEGER, guid TEXT);"
      "CREATE TABLE moz_bookmarks(id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL,"
      " parent INTEGER, position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT,"
      " dateAdded INTEGER, lastModified INTEGER, guid TEXT);"
      "CREATE TABLE moz_anno_attributes(id INTEGER PRIMARY KEY, name VARCHAR(32) UNIQUE NOT NULL);"
      "CREATE TABLE moz_annos(id INTEGER PRIMARY KEY, place_id INTEGER NOT NULL,"
      " anno_attribute_id INTEGER, content LONGVARCHAR, flags INTEGER DEFAULT 0,"
      " expiration INTEGER DEFAULT 0, type INTEGER DEFAULT 0, dateAdded INTEGER DEFAULT 0,"
      " lastModified INTEGER DEFAULT 0);"
      "INSERT INTO moz_anno_attributes(id, name) VALUES(1, 'downloads/destinationFileURI');"
      "INSERT INTO moz_anno_attributes(id, name) VALUES(2, 'downloads/metaData');");
}

inline void add_firefox_place(FixtureDb& db, int64_t id, const SqlValue& url, const SqlValue& title,
                              int64_t count, const SqlValue& last_micros, int64_t hidden = 0) {
  db.run("INSERT INTO moz_places(id, url, title, visit_count, last_visit_date, hidden) VALUES(?, ?, ?, ?, ?, ?)",
         {id, url, title, count, last_micros, hidden});
}

// No id is passed, so SQLite hands out 1, 2, 3 in order of insertion into the empty table. A
// child's parent must be the number its folder got that way.
inline void add_firefox_bookmark(FixtureDb& db, int64_t type, const SqlValue& fk, int64_t parent,
                                 int64_t position, const SqlValue& title, const SqlValue& added_micros) {
  db.run("INSERT INTO moz_bookmarks(type, fk, parent, position, title, dateAdded) VALUES(?, ?, ?, ?, ?, ?)",
         {type, fk, parent, position, title, added_micros});
}

// The default attribute 1 marks the content as the destination file; pass 2 to store metadata text
// for the same place.
inline void add_firefox_download(FixtureDb& db, int64_t place_id, const std::string& file_url,
                                 int64_t added_micros, int64_t attribute = 1) {
  db.run("INSERT INTO moz_annos(place_id, anno_attribute_id, content, dateAdded) VALUES(?, ?, ?, ?)",
         {place_id, attribute, file_url, added_micros});
}

// A History whose last transaction died half-way: `rows` visits were committed, then a process
// began deleting all but the first 59, wrote part of that into the file and ended without
// committing. History-journal is left hot: read with it, the database has `rows` visits again;
// the torn file alone is damaged.
inline void make_torn_history(const std::string& path, int rows) {
  {
    FixtureDb db(path);
    create_chromium_history(db);
    db.exec("BEGIN");
    for (int i = 0; i < rows; ++i) {
      add_chromium_visit(db, "https://torn.example/" + std::to_string(i), std::string(200, 't'), 1,
                         chromium_micros(1000 + i));
    }
    db.exec("COMMIT");
  }
  pid_t child = ::fork();
  if (child == 0) {
    // A one-page cache spills the change into the file before any commit.
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "PRAGMA cache_size=1; BEGIN; DELETE FROM urls WHERE id > 59", nullptr, nullptr, nullptr);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!std::filesystem::exists(path + "-journal")) throw std::runtime_error("no hot journal at " + path);
}

// Appends a super-journal record naming `target` to a rollback journal, as a commit across
// several databases leaves it: [page number][name][name length][checksum][magic].
inline void add_super_journal_record(const std::string& journal, const std::string& target) {
  auto be32 = [](uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
  };
  uint32_t checksum = 0;
  for (char c : target) checksum += static_cast<uint32_t>(static_cast<signed char>(c));
  std::ofstream out(journal, std::ios::binary | std::ios::app);
  out << be32(0x40000000 / 4096 + 1) << target << be32(static_cast<uint32_t>(target.size())) << be32(checksum)
      << std::string("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8);
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Binary mode keeps line endings as given, and an existing file is replaced, not appended to.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace kv::testing
