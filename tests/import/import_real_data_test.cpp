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
#include <nlohmann/json.hpp>
#include <set>

#include "../support/temp_folder.h"
#include "base/text/utf8.h"
#include "base/url/url.h"
#include "import/import_browser_data.h"
#include "import/import_files.h"
#include "import/import_merge.h"
#include "import/import_sources.h"
#include "import/rollback_journal.h"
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
    add_chromium_visit(db, "chrome://settings/", "S", 1, chromium_micros(1700000200));
    add_chromium_download(db, 1, home + "/Downloads/c.bin", 1, chromium_micros(1700000000), chromium_micros(1700000005));
    add_chromium_chain(db, 1, 0, "http://127.0.0.1:1/c.bin");
    add_chromium_visit(db, "https://bad-title.test/", std::string("caf\xe9"), 1, chromium_micros(1700000300));
  }
  // A second profile as a crash leaves it: a History that needs its hot journal, and bookmarks
  // nested 300 folders deep. A third whose Bookmarks holds a byte that is no UTF-8.
  std::string second = home + "/.config/chromium/Profile 1";
  make_torn_history(second + "/History", 500);
  std::string deep = R"({"roots":{"bookmark_bar":)";
  for (int i = 0; i < 300; ++i) deep += R"({"children":[{"type":"url","url":"https://deep.test/)" + std::to_string(i) + R"("},)";
  deep += "{}";
  for (int i = 0; i < 300; ++i) deep += R"(],"type":"folder"})";
  write_file(second + "/Bookmarks", deep + "}}");
  write_file(home + "/.config/chromium/Profile 2/Bookmarks",
             "{\"roots\":{\"other\":{\"children\":[{\"type\":\"url\",\"url\":\"https://u.test/\",\"name\":\"\xff\"}]}}}");
  std::string firefox = home + "/.mozilla/firefox";
  write_file(firefox + "/profiles.ini", "[General]\nStartWithLastProfile=1\n[Profile0]\nName=default-esr\nIsRelative=1\nPath=x.default-esr\n");
  write_file(home + "/Downloads/f.bin", "f");
  FixtureDb db(firefox + "/x.default-esr/places.sqlite");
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

// The test's own reading of a database: a private copy with its "-wal" and "-journal", so the
// original is never touched. A hot journal is replayed in the copy, with its super-journal record
// made unreadable first, as the import does: that record names a file outside the copy.
class OwnCopy {
 public:
  OwnCopy(const std::string& source, const TempFolder& scratch) {
    std::string copy = scratch.file(std::to_string(counter_++) + ".db");
    fs::copy_file(source, copy);
    for (const char* suffix : {"-wal", "-journal"}) {
      std::error_code ignored;
      fs::copy_file(source + suffix, copy + suffix, ignored);
    }
    drop_super_journal_record(copy + "-journal");
    EXPECT_EQ(sqlite3_open_v2(copy.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  }
  ~OwnCopy() { sqlite3_close(db_); }
  // Column `take` of every row whose columns all hold what the import reads there ('t' text of
  // valid UTF-8, 'o' such text or NULL, 'i' an integer); other rows are left out.
  std::vector<std::string> column(const std::string& sql, std::string_view kinds, int take = 0) {
    std::vector<std::string> out;
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
    while (sqlite3_step(statement) == SQLITE_ROW) {
      bool readable = true;
      for (int i = 0; i < static_cast<int>(kinds.size()); ++i) readable = readable && holds(statement, i, kinds[i]);
      if (readable) out.push_back(text(statement, take));
    }
    sqlite3_finalize(statement);
    return out;
  }

 private:
  static std::string text(sqlite3_stmt* statement, int i) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
    return bytes ? std::string(bytes, static_cast<size_t>(sqlite3_column_bytes(statement, i))) : std::string();
  }
  static bool holds(sqlite3_stmt* statement, int i, char kind) {
    int type = sqlite3_column_type(statement, i);
    if (kind == 'i') return type == SQLITE_INTEGER;
    if (kind == 'o' && type == SQLITE_NULL) return true;
    return type == SQLITE_TEXT && text::is_valid_utf8(text(statement, i));
  }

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

void chrome_urls(const nlohmann::json& node, size_t depth, std::vector<std::string>& out) {
  if (depth > 40 || !node.is_object()) return;
  auto type = node.find("type");
  if (type != node.end() && type->is_string() && *type == "url") {
    auto url = node.find("url");
    if (url != node.end() && url->is_string()) {
      const std::string& text = url->get_ref<const std::string&>();
      if (text.starts_with("http://") || text.starts_with("https://")) out.push_back(text);
    }
    return;
  }
  if (auto children = node.find("children"); children != node.end() && children->is_array()) {
    for (const nlohmann::json& child : *children) chrome_urls(child, depth + 1, out);
  }
}

// Bookmarks by the rules of the file format: a file that is not UTF-8 text gives none; nesting
// is read as deep as the file goes (this parser has no depth limit), entries down to 40 levels.
size_t chrome_bookmark_count(const std::string& profile) {
  Result<std::string> text = read_regular_file(profile + "/Bookmarks", kMaxJsonFileBytes);
  if (!text || !text::is_valid_utf8(*text)) return 0;
  nlohmann::json document = nlohmann::json::parse(*text, nullptr, false);
  std::vector<std::string> urls;
  if (document.is_object() && document.contains("roots") && document["roots"].is_object()) {
    for (const char* root : {"bookmark_bar", "other", "synced"}) {
      if (document["roots"].contains(root)) chrome_urls(document["roots"][root], 0, urls);
    }
  }
  if (urls.size() > 5000) urls.resize(5000);
  return distinct_acceptable(urls);
}

ImportCounts expected_counts(const ImportSource& source, const TempFolder& scratch) {
  ImportCounts counts;
  if (source.engine == BrowserEngine::Chromium) {
    if (source.bookmarks) counts.bookmarks = chrome_bookmark_count(source.path);
    if (source.history) {
      OwnCopy db(source.path + "/History", scratch);
      counts.history = distinct_acceptable(db.column(
          "SELECT url, COALESCE(title, ''), visit_count, last_visit_time FROM urls WHERE last_visit_time > 0 "
          "ORDER BY last_visit_time DESC LIMIT 10000",
          "ttii"));
      counts.downloads = distinct_files(db.column(
          "SELECT d.target_path, MAX(d.end_time, d.start_time), (SELECT c.url FROM downloads_url_chains c "
          "WHERE c.id = d.id ORDER BY c.chain_index DESC LIMIT 1) FROM downloads d "
          "WHERE d.state = 1 AND d.target_path <> '' ORDER BY d.start_time DESC LIMIT 1000",
          "tio"));
    }
    return counts;
  }
  OwnCopy db(source.path + "/places.sqlite", scratch);
  counts.bookmarks = distinct_acceptable(db.column(
      "SELECT p.url, COALESCE(b.title, p.title, ''), COALESCE(b.dateAdded, 0) FROM moz_bookmarks b "
      "JOIN moz_places p ON p.id = b.fk WHERE b.type = 1 ORDER BY b.parent, b.position LIMIT 5000",
      "tti"));
  counts.history = distinct_acceptable(db.column(
      "SELECT url, COALESCE(title, ''), visit_count, last_visit_date FROM moz_places WHERE visit_count > 0 "
      "AND last_visit_date IS NOT NULL AND hidden = 0 ORDER BY last_visit_date DESC LIMIT 10000",
      "ttii"));
  std::vector<std::string> paths;
  for (const std::string& uri : db.column(
           "SELECT p.url, a.content, a.dateAdded FROM moz_annos a JOIN moz_anno_attributes n "
           "ON n.id = a.anno_attribute_id JOIN moz_places p ON p.id = a.place_id "
           "WHERE n.name = 'downloads/destinationFileURI' ORDER BY a.dateAdded DESC LIMIT 1000",
           "tti", 1)) {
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
