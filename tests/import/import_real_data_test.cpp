// A whole import from a home folder: discovery, reading every source, and the merge into a
// fresh profile, checked against the rows this test reads itself from the same files. With
// KV_IMPORT_HOME set it runs on that folder (a home real browsers wrote), else on a fixture
// home made here. Either way nothing under the home may change.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "../support/temp_folder.h"
#include "base/json/strict_reader.h"
#include "base/url/url.h"
#include "import/import_browser_data.h"
#include "import/import_files.h"
#include "import/import_merge.h"
#include "import/import_sources.h"
#include "import_fixtures.h"

namespace kv::import {
namespace {

namespace fs = std::filesystem;
using namespace kv::testing;

// Every entry under `root` with its size and modification time, links not followed.
std::map<std::string, std::pair<uintmax_t, int64_t>> snapshot(const std::string& root) {
  std::map<std::string, std::pair<uintmax_t, int64_t>> files;
  std::error_code error;
  // The error code forms keep the walk from throwing on a home with unreadable or vanishing
  // entries. Such entries are skipped in the snapshot, which is acceptable because it is only
  // compared with another one taken the same way.
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
       it != end; it.increment(error)) {
    if (error) break;
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    int64_t mtime = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    // Only regular files record their size. Folders and links get 0, as the size of a folder
    // depends on the file system. A file added to or removed from a subfolder still shows, both as
    // a changed key and through the folder's modification time.
    files[it->path().string()] = {S_ISREG(st.st_mode) ? static_cast<uintmax_t>(st.st_size) : 0, mtime};
  }
  return files;
}

void make_fixture_home(const std::string& home) {
  std::string chromium = home + "/.config/chromium/Default";
  // a.test appears in the bar and again under "other". The counts are of distinct addresses, so
  // these three entries are expected to give 2 bookmarks.
  write_file(chromium + "/Bookmarks",
             R"({"roots":{"bookmark_bar":{"children":[{"type":"url","url":"https://a.test/","name":"A"},)"
             R"({"type":"folder","children":[{"type":"url","url":"https://b.test/","name":""}]}]},)"
             R"("other":{"children":[{"type":"url","url":"https://a.test/","name":"again"}]}}})");
  write_file(home + "/Downloads/c.bin", "c");
  {
    FixtureDb db(chromium + "/History");
    create_chromium_history(db);
    add_chromium_visit(db, "https://a.test/", "A", 3, chromium_micros(1700000000));
    add_chromium_visit(db, "http://b.test/", SqlNull{}, 1, chromium_micros(1700000100));
    // This row is newest but has no http or https address, so it must not count as a visit: two of
    // the three rows remain.
    add_chromium_visit(db, "chrome://settings/", "S", 1, chromium_micros(1700000200));
    add_chromium_download(db, 1, home + "/Downloads/c.bin", 1, chromium_micros(1700000000), chromium_micros(1700000005));
    add_chromium_chain(db, 1, 0, "http://127.0.0.1:1/c.bin");
  }
  std::string firefox = home + "/.mozilla/firefox";
  // With IsRelative=1 the path is taken from the folder of profiles.ini, which leads to
  // firefox/x.default-esr.
  write_file(firefox + "/profiles.ini", "[General]\nStartWithLastProfile=1\n[Profile0]\nName=default-esr\nIsRelative=1\nPath=x.default-esr\n");
  write_file(home + "/Downloads/f.bin", "f");
  FixtureDb db(firefox + "/x.default-esr/places.sqlite");
  // In this mode SQLite creates "-wal" and "-shm" files beside a database even when it is only
  // read. An import that opened the original in place would therefore show up in the final
  // snapshot.
  db.exec("PRAGMA journal_mode=WAL");
  create_firefox_places(db);
  add_firefox_place(db, 1, "https://f.test/", "F", 2, firefox_micros(1700000300));
  add_firefox_place(db, 2, "https://a.test/", SqlNull{}, 1, firefox_micros(1700000400));
  add_firefox_bookmark(db, 1, int64_t{1}, 3, 0, "F mark", firefox_micros(1700000000));
  add_firefox_download(db, 1, "file://" + home + "/Downloads/f.bin", firefox_micros(1700000300));
}

bool acceptable(const std::string& url) {
  return (url.starts_with("http://") || url.starts_with("https://")) && url.size() <= kMaxImportedUrlBytes;
}

// The test's own reading of a database: a private copy (with its "-wal") opened read-only, so
// the original is never touched.
class OwnCopy {
 public:
  OwnCopy(const std::string& source, const TempFolder& scratch) {
    // One scratch folder serves every source, so each copy needs a name of its own: copy_file
    // throws when the target already exists. The static counter keeps counting across instances.
    std::string copy = scratch.file(std::to_string(counter_++) + ".db");
    fs::copy_file(source, copy);
    std::error_code ignored;
    // A database need not have a "-wal" file, so a failed copy is no error. The copy's name must
    // be the database copy's name plus "-wal", because that is where SQLite looks for it.
    fs::copy_file(source + "-wal", copy + "-wal", ignored);
    EXPECT_EQ(sqlite3_open_v2(copy.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  }
  // SQLite usually hands out a handle even when opening fails, and that handle must be closed too.
  // Closing a null pointer does nothing.
  ~OwnCopy() { sqlite3_close(db_); }
  // The first column of every row, as text (rows whose first column is no text are left out).
  std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      if (sqlite3_column_type(statement, 0) == SQLITE_TEXT) {
        // The pointer from SQLite is valid only until the next step or finalize, so the text is
        // copied into the vector at once.
        out.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
      }
    }
    sqlite3_finalize(statement);
    return out;
  }

 private:
  static inline int counter_ = 0;
  sqlite3* db_ = nullptr;
};

// A repeated address counts once, because the merge stores each address only once. The row limits
// of the queries are applied earlier, so repeated and unusable rows use up places within them.
size_t distinct_acceptable(const std::vector<std::string>& urls, size_t cap = SIZE_MAX) {
  std::set<std::string> seen;
  for (const std::string& url : urls) {
    if (seen.size() >= cap) break;
    if (acceptable(url)) seen.insert(url);
  }
  return seen.size();
}

size_t distinct_files(const std::vector<std::string>& paths) {
  std::set<std::string> seen;
  for (const std::string& path : paths) {
    // Rows count only while their file exists, and paths that lead to the same key count as one
    // download.
    if (is_regular_file(path)) seen.insert(download_path_key(path));
  }
  return seen.size();
}

void chrome_urls(const json::Value& node, size_t depth, std::vector<std::string>& out) {
  // A root is depth 0 and its children depth 1, so an address at depth 40 still counts and one at
  // 41 does not. This mirrors the limit tested in DepthForty.
  if (depth > 40 || !node.as_object()) return;
  const json::Value* type = node.find("type");
  if (type && type->as_string() && *type->as_string() == "url") {
    const json::Value* url = node.find("url");
    // The length limit is deliberately not tested here. It follows in distinct_acceptable, after
    // the cut to 5000, so an overlong address still takes up one of the 5000 places.
    if (url && url->as_string() && (url->as_string()->starts_with("http://") || url->as_string()->starts_with("https://"))) {
      out.push_back(*url->as_string());
    }
    return;
  }
  if (const json::Value* children = node.find("children"); children && children->as_array()) {
    for (const json::Value& child : *children->as_array()) chrome_urls(child, depth + 1, out);
  }
}

ImportCounts expected_counts(const ImportSource& source, const TempFolder& scratch) {
  ImportCounts counts;
  if (source.engine == BrowserEngine::Chromium) {
    if (source.bookmarks) {
      Result<json::Value> document = json::parse_strict(*read_regular_file(source.path + "/Bookmarks", kMaxJsonFileBytes));
      std::vector<std::string> urls;
      if (document && document->find("roots")) {
        // The order matters once there are more than 5000 addresses: the bar fills the list first,
        // and the cut falls on what comes last.
        for (const char* root : {"bookmark_bar", "other", "synced"}) {
          if (const json::Value* node = document->find("roots")->find(root)) chrome_urls(*node, 0, urls);
        }
      }
      if (urls.size() > 5000) urls.resize(5000);
      counts.bookmarks = distinct_acceptable(urls);
    }
    if (source.history) {
      OwnCopy db(source.path + "/History", scratch);
      counts.history = distinct_acceptable(
          db.column("SELECT url FROM urls WHERE last_visit_time > 0 ORDER BY last_visit_time DESC LIMIT 10000"));
      counts.downloads = distinct_files(db.column(
          "SELECT target_path FROM downloads WHERE state = 1 ORDER BY start_time DESC LIMIT 1000"));
    }
    return counts;
  }
  OwnCopy db(source.path + "/places.sqlite", scratch);
  counts.bookmarks = distinct_acceptable(db.column(
      "SELECT p.url FROM moz_bookmarks b JOIN moz_places p ON p.id = b.fk WHERE b.type = 1 "
      "ORDER BY b.parent, b.position LIMIT 5000"));
  counts.history = distinct_acceptable(db.column(
      "SELECT url FROM moz_places WHERE visit_count > 0 AND last_visit_date IS NOT NULL AND hidden = 0 "
      "ORDER BY last_visit_date DESC LIMIT 10000"));
  std::vector<std::string> paths;
  for (const std::string& uri : db.column(
           "SELECT a.content FROM moz_annos a JOIN moz_anno_attributes n ON n.id = a.anno_attribute_id "
           "JOIN moz_places p ON p.id = a.place_id WHERE n.name = 'downloads/destinationFileURI' "
           "ORDER BY a.dateAdded DESC LIMIT 1000")) {
    if (uri.starts_with("file:///")) paths.push_back(url::percent_decode(uri.substr(7)));
  }
  counts.downloads = distinct_files(paths);
  return counts;
}

TEST(ImportRealData, WholeImportFromAHome) {
  TempFolder fixture;
  std::string home;
  // A variable that is set but empty counts as not set.
  if (const char* given = std::getenv("KV_IMPORT_HOME"); given && *given) {
    home = given;
    std::cout << "importing from KV_IMPORT_HOME=" << home << "\n";
  } else {
    home = fixture.path();
    make_fixture_home(home);
  }
  // The snapshot is taken after the fixture is written and before discovery starts, so that writes
  // by the search for profiles would be noticed as well.
  auto before = snapshot(home);

  std::vector<ImportSource> sources = find_import_sources(ImportFolders{home, home + "/.config"});
  ASSERT_FALSE(sources.empty()) << "no browser profile under " << home;
  TempFolder scratch;
  for (const ImportSource& source : sources) {
    SCOPED_TRACE(source.id);
    // Each source gets an empty profile. In a shared one, a.test from Chromium would already be
    // present when Firefox is merged, and the count of added entries would fall short of the
    // expected one.
    TempFolder profile;
    Result<ImportResult> result = import_browser_data(source, ImportSwitches{true, true, true}, profile.path());
    ASSERT_TRUE(result) << result.error();
    Store store = store_load(profile.path());
    ImportCounts counts = merge_import_result(store, std::move(*result), [](std::string_view) { return std::string("host"); });
    ImportCounts expected = expected_counts(source, scratch);
    std::cout << source.browser << " / " << source.profile << ": " << counts.bookmarks << " bookmarks, "
              << counts.history << " visits, " << counts.downloads << " downloads\n";
    EXPECT_EQ(counts.bookmarks, expected.bookmarks);
    EXPECT_EQ(counts.history, expected.history);
    EXPECT_EQ(counts.downloads, expected.downloads);

    // The store's own strict readers take the files back, equal to the merged lists.
    Store reread = store_load(profile.path());
    EXPECT_FALSE(reread.bookmarks_rejected || reread.history_rejected || reread.downloads_rejected);
    if (counts.bookmarks) {
      EXPECT_EQ(reread.bookmarks, store.bookmarks);
    }
    if (counts.history) {
      EXPECT_EQ(reread.history, store.history);
    }
    if (counts.downloads) {
      EXPECT_EQ(reread.downloads, store.downloads);
    }
    // Only the three files remain: the copies are gone.
    for (const auto& entry : fs::directory_iterator(profile.path())) {
      std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "bookmarks.json" || name == "history.json" || name == "downloads.json") << name;
    }
  }
  // The comparison comes after every source has been read, and it covers the test's own reading in
  // expected_counts too.
  EXPECT_EQ(snapshot(home), before) << "the import changed files under " << home;
}

}  // namespace
}  // namespace kv::import
