// Firefox keeps bookmarks, history and downloads in one database, places.sqlite.
#include "import/chrome_bookmarks.h"
#include "import/database_copy.h"
#include "import/file_url_path.h"
#include "import/import_browser_data.h"
#include "import/import_files.h"
#include "import/import_time.h"
#include "import/kept_values.h"
#include "import/sqlite_rows.h"
#include "import/table_shape.h"

namespace kv::import {
namespace {

// A bookmark's own title wins over the page's, and an empty text stands in when both are NULL.
// Sorting by parent, then position, keeps the entries of one folder together in their order there.
constexpr const char* kBookmarksSql =
    "SELECT p.url, COALESCE(b.title, p.title, ''), COALESCE(b.dateAdded, 0) "
    "FROM moz_bookmarks b JOIN moz_places p ON p.id = b.fk "
    "WHERE b.type = 1 ORDER BY b.parent ASC, b.position ASC LIMIT ?";
// Newest first, so the limit cuts the oldest visits. Pages without a visit date are excluded here,
// as the date becomes the visit's time.
constexpr const char* kHistorySql =
    "SELECT url, COALESCE(title, ''), visit_count, last_visit_date FROM moz_places "
    "WHERE visit_count > 0 AND last_visit_date IS NOT NULL AND hidden = 0 "
    "ORDER BY last_visit_date DESC LIMIT ?";
// The attribute's name selects the annotations whose content is the destination, stored as a file
// URL; the joined page supplies the source address.
constexpr const char* kDownloadsSql =
    "SELECT p.url, a.content, a.dateAdded FROM moz_annos a "
    "JOIN moz_anno_attributes n ON n.id = a.anno_attribute_id "
    "JOIN moz_places p ON p.id = a.place_id "
    "WHERE n.name = 'downloads/destinationFileURI' ORDER BY a.dateAdded DESC LIMIT ?";

using enum ColumnKind;

// A read of one statement: its tables checked first, then its rows.
Result<void> read_statement(sqlite3* db, std::initializer_list<Result<void>> shapes, const char* sql, std::size_t limit,
                  std::initializer_list<ColumnKind> kinds, const std::function<void(const SqliteRow&)>& take) {
  for (const Result<void>& shape : shapes) {
    if (!shape) return make_error(shape.error());
  }
  Result<std::size_t> rows = for_each_row(db, sql, {static_cast<int64_t>(limit)}, kinds, take);
  if (!rows) return make_error(rows.error());
  return ok_result();
}

Result<void> check_places(sqlite3* db) {
  return check_stored_table(db, "moz_places", {"id", "url", "title", "visit_count", "last_visit_date", "hidden"});
}

Result<void> read_bookmarks(sqlite3* db, std::vector<Bookmark>& out) {
  return read_statement(db, {check_stored_table(db, "moz_bookmarks", {"fk", "type", "parent", "position", "title", "dateAdded"}),
                   check_places(db)},
              kBookmarksSql, kMaxImportedBookmarks, {kText, kText, kInteger}, [&](const SqliteRow& row) {
                if (!is_importable_address(row.texts[0])) return;
                out.push_back(Bookmark{row.texts[0], bookmark_title_to_keep(row.texts[1]), firefox_time(row.integers[2])});
              });
}

Result<void> read_history(sqlite3* db, std::vector<Visit>& out) {
  return read_statement(db, {check_places(db)}, kHistorySql, kMaxImportedVisits, {kText, kText, kInteger, kInteger},
              [&](const SqliteRow& row) {
                if (!is_importable_address(row.texts[0])) return;
                out.push_back(Visit{row.texts[0], visit_title_to_keep(row.texts[1]), firefox_time(row.integers[3]),
                                    visit_count(row.integers[2])});
              });
}

Result<void> read_downloads(sqlite3* db, std::vector<SavedDownload>& out) {
  return read_statement(db, {check_stored_table(db, "moz_annos", {"place_id", "anno_attribute_id", "content", "dateAdded"}),
                   check_stored_table(db, "moz_anno_attributes", {"id", "name"}), check_places(db)},
              kDownloadsSql, kMaxImportedDownloads, {kText, kText, kInteger}, [&](const SqliteRow& row) {
                std::optional<std::string> path = file_url_to_path(row.texts[1]);
                if (!path || !is_regular_file(*path)) return;
                out.push_back(SavedDownload{row.texts[0], std::move(*path), firefox_time(row.integers[2])});
              });
}

// Stops at the first list that fails. Lists read before it stay in `result`, so the caller must
// look at the returned error before using them.
Result<void> read_all(sqlite3* db, ImportSwitches switches, ImportResult& result) {
  if (switches.bookmarks) {
    if (Result<void> read = read_bookmarks(db, result.bookmarks); !read) return read;
  }
  if (switches.history) {
    if (Result<void> read = read_history(db, result.history); !read) return read;
  }
  if (switches.downloads) {
    if (Result<void> read = read_downloads(db, result.downloads); !read) return read;
  }
  return ok_result();
}

}  // namespace

Result<ImportResult> import_firefox_data(const std::string& profile, ImportSwitches switches,
                                         const std::string& temp_parent, ReadLimits limits) {
  Result<ImportDatabaseCopy> copy = copy_database_for_import(profile + "/places.sqlite", temp_parent, limits);
  if (!copy) return make_error(copy.error());
  ImportResult result;
  Result<void> read = read_all(copy->db.get(), switches, result);
  drop_import_temp_copy(*copy);
  if (!read) return make_error(read.error());
  return result;
}

}  // namespace kv::import
