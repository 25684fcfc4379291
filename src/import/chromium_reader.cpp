// The Chromium family keeps bookmarks in a JSON file, Bookmarks, and history and downloads in
// one database, History.
#include "base/text/utf8.h"
#include "import/chrome_bookmarks.h"
#include "import/chromium_history.h"
#include "import/database_copy.h"
#include "import/import_browser_data.h"
#include "import/import_files.h"
#include "import/import_time.h"
#include "import/sqlite_rows.h"
#include "import/table_shape.h"

namespace kv::import {
namespace {

// MAX with two arguments is SQLite's scalar form and takes the later of the two times, so an end
// time of 0 falls back to the start time. The subquery takes the address with the highest
// chain_index; a download without a chain gives NULL there, which is why that column is read as
// kOptionalText.
constexpr const char* kDownloadsSql =
    "SELECT d.target_path, MAX(d.end_time, d.start_time), "
    "(SELECT c.url FROM downloads_url_chains c WHERE c.id = d.id "
    "ORDER BY c.chain_index DESC LIMIT 1) "
    "FROM downloads d WHERE d.state = 1 AND d.target_path <> '' "
    "ORDER BY d.start_time DESC LIMIT ?";

using enum ColumnKind;

// A missing or unreadable Bookmarks file means no bookmarks, and so does one that is not UTF-8
// text (one bad byte in a name) or nests beyond the reader's cap; the rest of the profile is
// read all the same. Text that is not valid JSON fails the import, so a half-written file is
// never taken for an empty one.
Result<void> read_bookmarks(const std::string& profile, std::vector<Bookmark>& out) {
  Result<std::string> text = read_regular_file(profile + "/Bookmarks", kMaxJsonFileBytes);
  if (!text) {
    if (text.error() == kTooLargeError) return make_error(kTooLargeError);
    return ok_result();
  }
  if (!text::is_valid_utf8(*text)) return ok_result();
  std::optional<std::vector<Bookmark>> bookmarks = read_chrome_bookmarks(*text);
  if (!bookmarks) return make_error("unreadable");
  out = std::move(*bookmarks);
  return ok_result();
}

Result<void> read_downloads(sqlite3* db, std::vector<SavedDownload>& out) {
  for (Result<void> shape : {check_stored_table(db, "downloads", {"id", "state", "target_path", "start_time", "end_time"}),
                             check_stored_table(db, "downloads_url_chains", {"id", "chain_index", "url"})}) {
    if (!shape) return shape;
  }
  Result<std::size_t> rows = for_each_row(
      db, kDownloadsSql, {static_cast<int64_t>(kMaxImportedDownloads)}, {kText, kInteger, kOptionalText},
      [&](const SqliteRow& row) {
        if (!is_regular_file(row.texts[0])) return;
        out.push_back(SavedDownload{row.texts[2], row.texts[0], chromium_time(row.integers[1])});
      });
  if (!rows) return make_error(rows.error());
  return ok_result();
}

Result<void> read_database(const std::string& profile, ImportSwitches switches, const std::string& temp_parent,
                           ReadLimits limits, ImportResult& result) {
  std::string history = profile + "/History";
  if (!is_regular_file(history)) return ok_result();
  Result<ImportDatabaseCopy> copy = copy_database_for_import(history, temp_parent, limits);
  if (!copy) return make_error(copy.error());
  Result<void> read = ok_result();
  if (switches.history) read = read_chromium_history(copy->db.get(), result.history);
  if (read && switches.downloads) read = read_downloads(copy->db.get(), result.downloads);
  drop_import_temp_copy(*copy);
  return read;
}

}  // namespace

Result<ImportResult> import_chromium_data(const std::string& profile, ImportSwitches switches,
                                          const std::string& temp_parent, ReadLimits limits) {
  ImportResult result;
  if (switches.bookmarks) {
    if (Result<void> read = read_bookmarks(profile, result.bookmarks); !read) {
      return make_error(read.error());
    }
  }
  if (switches.history || switches.downloads) {
    if (Result<void> read = read_database(profile, switches, temp_parent, limits, result); !read) {
      return make_error(read.error());
    }
  }
  return result;
}

}  // namespace kv::import
