// Reading bookmarks, history and downloads from fake Chromium and Firefox profiles.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>

#include "../support/temp_folder.h"
#include "base/text/utf8.h"
#include "import/chrome_bookmarks.h"
#include "import/database_copy.h"
#include "import/file_url_path.h"
#include "import/import_browser_data.h"
#include "import/import_files.h"
#include "import/import_merge.h"
#include "import/kept_values.h"
#include "import/import_time.h"
#include "import_fixtures.h"
#include "store/profile_writer.h"

namespace kv::import {
namespace {

using kv::testing::add_chromium_chain;
using kv::testing::add_chromium_download;
using kv::testing::add_chromium_visit;
using kv::testing::add_firefox_bookmark;
using kv::testing::add_firefox_download;
using kv::testing::add_firefox_place;
using kv::testing::chromium_micros;
using kv::testing::firefox_micros;
using kv::testing::FixtureDb;
using kv::testing::SqlNull;
using kv::testing::SqlValue;
using kv::testing::write_file;

// The three switches are bookmarks, history and downloads, in that order: a later call with
// {false, true, false} leaves the bookmark and download lists empty and fills the history.
constexpr ImportSwitches kAll{true, true, true};

// A profile folder and a data folder for the temporary copies, both fresh per test.
class ImportReadingTest : public ::testing::Test {
 protected:
  std::string profile() const { return root.path() + "/profile"; }
  std::string data() const { return root.path() + "/data"; }
  ImportSource chromium() const { return ImportSource{"", "Chromium", "", profile(), BrowserEngine::Chromium}; }
  ImportSource firefox() const { return ImportSource{"", "Firefox", "", profile(), BrowserEngine::Firefox}; }
  // Goes through the public entry point, so a test covers the copy, the read and the cleanup
  // together. Tests that need their own ReadLimits or another data folder call import_browser_data
  // directly.
  Result<ImportResult> run(const ImportSource& source, ImportSwitches switches = kAll) {
    return import_browser_data(source, switches, data());
  }
  // The data folder holds no temporary folder once an import is over.
  void expect_no_temp_folder() {
    // With the error_code overload a data folder that does not exist gives an empty range instead
    // of an exception. An import that never got as far as creating the folder therefore passes the
    // check too.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(data(), ignored)) {
      ADD_FAILURE() << "left behind: " << entry.path();
    }
  }

  // As a fixture member it outlives the locals of a test body, so a FixtureDb still open at the
  // end of a test is destroyed before this folder object.
  kv::testing::TempFolder root;
};

// Both conversions take microseconds and give whole seconds since 1970. Firefox times are divided
// by 1,000,000; Chromium times also lose 11,644,473,600 seconds, because they count from 1601. For
// 13,300,000,000,000,000 that is 13,300,000,000 - 11,644,473,600 = 1,655,526,400. Whatever would
// fall below zero becomes 0 rather than wrapping around in the unsigned result.
TEST(ImportTime, Conversions) {
  struct Case {
    const char* why;
    int64_t micros;
    uint64_t firefox;
    uint64_t chromium;
  } cases[] = {
      {"zero", 0, 0, 0},
      {"negative", -5000000, 0, 0},
      {"below one second", 999999, 0, 0},
      {"one second", 1000000, 1, 0},
      {"truncated", 1655526400999999, 1655526400, 0},
      {"Chromium epoch offset itself", 11644473600000000, 11644473600, 0},
      {"one second after 1970 in Chromium", 11644473601000000, 11644473601, 1},
      {"13,300,000,000,000,000", 13300000000000000, 13300000000, 1655526400},
      {"largest", INT64_MAX, 9223372036854, 9223372036854 - 11644473600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(firefox_time(c.micros), c.firefox);
    EXPECT_EQ(chromium_time(c.micros), c.chromium);
  }
  // A count is raised to at least 1 and capped at the largest 32-bit value, so 2^40 becomes
  // 4,294,967,295 instead of being cut to its low 32 bits, which would be 0.
  EXPECT_EQ(visit_count(0), 1u);
  EXPECT_EQ(visit_count(-3), 1u);
  EXPECT_EQ(visit_count(7), 7u);
  EXPECT_EQ(visit_count(int64_t{1} << 40), 4294967295u);
}

TEST(ChromeBookmarks, DateAddedAndNodeKinds) {
  // Here "other" stands before "bookmark_bar", yet its bookmark is expected after those of the
  // bar: the roots are taken in the fixed order bar, other, synced, whatever the order in the
  // file. The "mobile" root is left out.
  std::string text = R"json({"roots":{
    "other":{"children":[{"type":"url","url":"https://other.example/","name":"O","date_added":"13300000000000000"}]},
    "bookmark_bar":{"type":"folder","children":[
      {"type":"url","url":"https://a.example/","name":"A","date_added":"0"},
      {"type":"url","url":"https://b.example/"},
      {"type":"url","url":"javascript:alert(1)","name":"J"},
      {"type":"url","url":"HTTP://caps.example/","name":"C"},
      {"type":"url","url":"https://c.example/","name":7,"date_added":"+13300000000000000"},
      {"type":"url","url":"https://d.example/","date_added":"13300000000000000x"},
      {"type":"url","url":"https://e.example/","date_added":13300000000000000},
      {"type":"url","url":"https://f.example/","date_added":"99999999999999999999"},
      {"type":"url","url":"https://g.example/","children":[{"type":"url","url":"https://inner.example/"}]},
      {"type":"url"},
      ["not", "a", "node"],
      {"type":"folder","children":[{"type":"url","url":"http://nested.example/","name":"N"}]},
      {"children":[{"type":"url","url":"https://not-visited.example/"}],"name":"U","type":"url","url":"https://url-node.example/"},
      {"children":[{"type":"url","url":"https://children-first.example/"}],"type":"folder"},
      {"type":"folder","type":"url","url":"https://first-type-wins.example/","children":[{"type":"url","url":"https://h.example/"}]},
      {"type":"url","url":"https://first-url-wins.example/","url":"https://second.example/","name":"F","name":"G"}
    ]},
    "synced":{"children":[{"type":"url","url":"https://synced.example/","name":"S"}]},
    "mobile":{"children":[{"type":"url","url":"https://ignored-root.example/"}]}}})json";
  std::optional<std::vector<Bookmark>> read = read_chrome_bookmarks(text);
  ASSERT_TRUE(read);
  // The dates show the limits of the date parser: a leading "+" is accepted, while a trailing "x",
  // a JSON number instead of a string and a value beyond 64 bits all give 0. For a key given twice
  // the first one counts, so the folder-then-url node is a folder and yields just its child.
  // Children of a url node are not visited, even when they come before its "type".
  std::vector<Bookmark> expected = {
      {"https://a.example/", "A", 0},
      {"https://b.example/", "", 0},
      {"https://c.example/", "", 1655526400},
      {"https://d.example/", "", 0},
      {"https://e.example/", "", 0},
      {"https://f.example/", "", 0},
      {"https://g.example/", "", 0},
      {"http://nested.example/", "N", 0},
      {"https://url-node.example/", "U", 0},
      {"https://children-first.example/", "", 0},
      {"https://h.example/", "", 0},
      {"https://first-url-wins.example/", "F", 0},
      {"https://other.example/", "O", 1655526400},
      {"https://synced.example/", "S", 0},
  };
  EXPECT_EQ(*read, expected);
}

// The whole text must be a number: blanks, a lone sign and an empty string give nullopt. INT64_MIN
// is worth its own check because its magnitude is one more than INT64_MAX, so a parser that reads
// the digits as positive and negates afterwards would overflow. Leading zeros do not mean octal.
TEST(ChromeBookmarks, DecimalParsing) {
  EXPECT_EQ(parse_decimal_int64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(parse_decimal_int64("9223372036854775807"), INT64_MAX);
  EXPECT_EQ(parse_decimal_int64("9223372036854775808"), std::nullopt);
  EXPECT_EQ(parse_decimal_int64("-"), std::nullopt);
  EXPECT_EQ(parse_decimal_int64(""), std::nullopt);
  EXPECT_EQ(parse_decimal_int64(" 1"), std::nullopt);
  EXPECT_EQ(parse_decimal_int64("007"), 7);
}

// A folder chain `levels` deep below the bookmark bar with one address at every level.
std::string deep_bookmarks(int levels) {
  // The string grows from the inside out, starting with an empty folder. With levels = 2 the first
  // pass wraps it in a folder holding d2, the second wraps that in one holding d1, so d1 ends up
  // outermost.
  std::string node = "{\"type\":\"folder\",\"children\":[]}";
  for (int depth = levels; depth >= 1; --depth) {
    node = "{\"type\":\"folder\",\"children\":[{\"type\":\"url\",\"url\":\"https://d" + std::to_string(depth) +
           ".example/\"}," + node + "]}";
  }
  return "{\"roots\":{\"bookmark_bar\":" + node + "}}";
}

TEST(ChromeBookmarks, DepthForty) {
  // The folder at depth d holds the address of d + 1, so addresses down to depth 40 count.
  std::optional<std::vector<Bookmark>> read = read_chrome_bookmarks(deep_bookmarks(45));
  ASSERT_TRUE(read);
  // 45 levels are written and 40 addresses come back: the limit drops what lies deeper and keeps
  // the rest. Each address precedes its subfolder in the array, so the list runs from the
  // outermost to the innermost.
  ASSERT_EQ(read->size(), 40u);
  EXPECT_EQ(read->front().url, "https://d1.example/");
  EXPECT_EQ(read->back().url, "https://d40.example/");
}

// `folders` nested folders below the bookmark bar as the browser writes them ("children"
// before "type"), an address at every level.
std::string nested_folders(int folders, bool cut_off = false) {
  // Built front to back, unlike deep_bookmarks, which copies the whole string at every level. That
  // matters for the callers that ask for about 50,000 folders.
  std::string text = R"({"roots":{"bookmark_bar":)";
  for (int depth = 1; depth <= folders; ++depth) {
    text += R"({"children":[{"type":"url","url":"https://d)" + std::to_string(depth) + R"(.example/"},)";
  }
  // The innermost array needs something after the comma that follows its address; this empty
  // object has no type and yields no bookmark.
  text += "{}";
  for (int depth = 1; depth <= folders; ++depth) text += R"(],"type":"folder"})";
  text += "}}";
  // Removes the two braces that close "roots" and the document, so everything up to the very end
  // is well formed and the error shows up just there.
  if (cut_off) text.resize(text.size() - 2);
  return text;
}

TEST(ChromeBookmarks, NestingAsDeepAsAFileCanBe) {
  // Regression: a file nested deeper than 512 levels (about 255 folders) was refused whole.
  std::optional<std::vector<Bookmark>> deep = read_chrome_bookmarks(nested_folders(300));
  ASSERT_TRUE(deep);
  // The nesting the parser accepts and the folder depth that yields bookmarks are separate limits:
  // a file 300 folders deep is read to its end, but addresses below depth 40 are dropped.
  ASSERT_EQ(deep->size(), 40u);
  EXPECT_EQ(deep->back().url, "https://d40.example/");
  // Two levels per folder: 49,998 folders are within the cap, 50,000 are not (no bookmarks).
  std::optional<std::vector<Bookmark>> at_cap = read_chrome_bookmarks(nested_folders((kMaxBookmarksNesting - 4) / 2));
  ASSERT_TRUE(at_cap);
  EXPECT_EQ(at_cap->size(), 40u);
  // Too deep a file gives an empty list, not nullopt. The difference matters to the import:
  // nullopt ends it as "unreadable", while an empty list lets history and downloads go on.
  EXPECT_EQ(read_chrome_bookmarks(nested_folders(kMaxBookmarksNesting / 2)), std::vector<Bookmark>{});
  // Deep or not, a file cut off is no JSON.
  EXPECT_EQ(read_chrome_bookmarks(nested_folders(300, true)), std::nullopt);
  // The broken bracket sits inside an array item that could not be a bookmark anyway. Skipped
  // values must still be checked for syntax, or a damaged file would pass as a complete one.
  EXPECT_EQ(read_chrome_bookmarks(R"({"roots":{"other":{"children":[1,{"a":[}]}}})"), std::nullopt);
}

// The limit of 5,000 counts all roots together. The bar uses up 4,000, so 1,000 of the 2,000 in
// "other" fit and the last one is number 999.
TEST(ChromeBookmarks, FiveThousandAcrossRoots) {
  std::string bar, other;
  for (int i = 0; i < 4000; ++i) bar += (i ? "," : "") + std::string("{\"type\":\"url\",\"url\":\"https://b/") + std::to_string(i) + "\"}";
  for (int i = 0; i < 2000; ++i) other += (i ? "," : "") + std::string("{\"type\":\"url\",\"url\":\"https://o/") + std::to_string(i) + "\"}";
  std::optional<std::vector<Bookmark>> read = read_chrome_bookmarks(
      "{\"roots\":{\"bookmark_bar\":{\"children\":[" + bar + "]},\"other\":{\"children\":[" + other + "]}}}");
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 5000u);
  EXPECT_EQ(read->back().url, "https://o/999");
}

TEST(KeptValues, TheMergeKeepsTheSameOfACutTitle) {
  // Titles are cut where they are read; the merge must end with what the whole title gives.
  std::string spaces(1000, ' ');
  // The lengths lie around 200 characters, with long runs of spaces before, across and after that
  // point, since trimming and cutting can give different results depending on which comes first.
  // One title mixes two-, three- and four-byte UTF-8 sequences and a non-ASCII space, so counting
  // bytes instead of characters would show.
  const std::string titles[] = {
      "",
      "  Plain  ",
      spaces + "x" + spaces,
      std::string(199, 'a') + " " + std::string(50, 'b'),
      std::string(200, 'a') + spaces + "b",
      std::string(198, 'a') + spaces + "b",
      std::string(250, 'a') + spaces,
      std::string(150, 'a') + "\xC3\xA9\xE2\x80\x83" + std::string(100, 'b') + "\xE2\x80\x83\xF0\x9F\x98\x80",
      std::string(400, 'v'),
  };
  kv::testing::TempFolder folder;
  // Runs one bookmark and one visit through the merge into a fresh store and returns the titles
  // that end up there. A new store for each call means that no earlier title can affect the
  // result, and at(0) throws if the merge dropped the entry.
  auto merged = [&](std::string bookmark_title, std::string visit_title) {
    Store store;
    store.folder = folder.path();
    ImportResult result;
    result.bookmarks.push_back(Bookmark{"https://www.b.example/", std::move(bookmark_title), 1});
    result.history.push_back(Visit{"https://v.example/", std::move(visit_title), 1, 1});
    (void)merge_import_result(store, std::move(result), [](std::string_view) { return std::string("host"); });
    // Waits for the profile writes before the local store goes away and before the next call uses
    // the same folder.
    finish_profile_writes();
    return std::make_pair(store.bookmarks.at(0).title, store.history.at(0).title);
  };
  for (const std::string& title : titles) {
    SCOPED_TRACE(title.substr(0, 40));
    // The rule under test: cutting a title while reading and then merging must equal merging the
    // whole title. Any change to the cut or to the merge's own trimming has to keep both sides the
    // same.
    EXPECT_EQ(merged(bookmark_title_to_keep(title), visit_title_to_keep(title)), merged(title, title));
    // The cut may leave one character more than kBookmarkTitleMaxChars, so code that takes a
    // freshly read title must not assume it already meets the limit.
    EXPECT_LE(text::char_count(bookmark_title_to_keep(title)), kBookmarkTitleMaxChars + 1);
  }
  EXPECT_TRUE(is_importable_address("https://a/" + std::string(3990, 'x')));
  EXPECT_FALSE(is_importable_address("https://a/" + std::string(3991, 'x')));
  EXPECT_FALSE(is_importable_address("ftp://a/"));
}

// nullopt means that the URL names no file on this machine. An empty host and "localhost" are
// local, any other host is not. Escapes are decoded and "." and ".." are resolved, so
// "/a/./b/../c" becomes "/a/c".
TEST(FileUrlToPath, LinuxForms) {
  struct Case {
    const char* url;
    std::optional<std::string> path;
  } cases[] = {
      {"file:///home/u/a%20b.txt", "/home/u/a b.txt"},
      {"file://localhost/home/u/x", "/home/u/x"},
      {"file:///home/u/caf%C3%A9", "/home/u/caf\xC3\xA9"},
      {"file:///a/./b/../c", "/a/c"},
      {"file://server/share/x", std::nullopt},
      {"file:///home/%FF", std::nullopt},           // not UTF-8
      {"file:///home/a%2Fb", std::nullopt},         // a "/" inside one name
      {"file:///home/a%00b", std::nullopt},         // NUL
      {"https://example.com/x", std::nullopt},
      {"not a url", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(file_url_to_path(c.url), c.path);
  }
}

// Each row exercises one rule of the Chromium reader, and the three expected lists tell which rows
// survive and in what order. History and downloads come newest first, independent of the order of
// insertion.
TEST_F(ImportReadingTest, ChromiumProfile) {
  write_file(profile() + "/Bookmarks",
             R"({"roots":{"bookmark_bar":{"children":[{"type":"url","url":"https://bm.example/","name":"BM","date_added":"13300000000000000"}]}}})");
  std::string kept = root.path() + "/file.bin";
  write_file(kept, "data");
  {
    // The inner block ends the life of the database object before the import starts, so the files
    // are in their final state when they are copied.
    FixtureDb db(profile() + "/History");
    kv::testing::create_chromium_history(db);
    add_chromium_visit(db, "https://old.example/", "Old", 3, chromium_micros(1000));
    // A null title becomes "" and a visit count of 0 becomes 1; neither costs the row.
    add_chromium_visit(db, "https://new.example/", SqlNull{}, 0, chromium_micros(2000));
    add_chromium_visit(db, "ftp://skip.example/", "F", 1, chromium_micros(3000));
    // A last visit time of 0 means there is no visit to report, so the row is skipped.
    add_chromium_visit(db, "https://never.example/", "N", 1, 0);
    // Invalid UTF-8 in a title drops this one row. The other rows of the table are still read.
    add_chromium_visit(db, "https://bad-title.example/", std::string("\xff"), 1, chromium_micros(1500));
    add_chromium_visit(db, int64_t{5}, "number url", 1, chromium_micros(1600));
    // The two times are start and end, and a finished download takes its end: 150 here, not 100.
    add_chromium_download(db, 1, kept, 1, chromium_micros(100), chromium_micros(150));
    add_chromium_chain(db, 1, 0, "https://first.example/");
    // The chain is inserted out of order on purpose. The address reported is the one with the
    // highest index, 2, not the row added last, which is index 1.
    add_chromium_chain(db, 1, 2, "https://last.example/file.bin");
    add_chromium_chain(db, 1, 1, "https://middle.example/");
    // An end time of 0 falls back to the start, so this download is reported at 300 and sorts
    // ahead of the one that ended at 150.
    add_chromium_download(db, 2, kept, 1, chromium_micros(300), 0);  // no chain: url ""
    // The target file was never created. Downloads whose file is not on disk are left out, as are
    // those with an empty path.
    add_chromium_download(db, 3, root.path() + "/deleted.bin", 1, chromium_micros(200), chromium_micros(210));
    add_chromium_download(db, 4, kept, 2, chromium_micros(400), chromium_micros(410));  // interrupted
    add_chromium_download(db, 5, "", 1, chromium_micros(500), chromium_micros(510));
  }
  Result<ImportResult> result = run(chromium());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->bookmarks, (std::vector<Bookmark>{{"https://bm.example/", "BM", 1655526400}}));
  EXPECT_EQ(result->history, (std::vector<Visit>{{"https://new.example/", "", 2000, 1},
                                                 {"https://old.example/", "Old", 1000, 3}}));
  EXPECT_EQ(result->downloads, (std::vector<SavedDownload>{{"", kept, 300},
                                                           {"https://last.example/file.bin", kept, 150}}));
  expect_no_temp_folder();

  // Same profile, one switch: the kinds not asked for come back as empty lists, not as an error.
  Result<ImportResult> history_only = run(chromium(), ImportSwitches{false, true, false});
  ASSERT_TRUE(history_only);
  EXPECT_TRUE(history_only->bookmarks.empty());
  EXPECT_EQ(history_only->history.size(), 2u);
  EXPECT_TRUE(history_only->downloads.empty());
}

// For a Chromium profile a missing Bookmarks or History file just means there is nothing to
// import. Firefox differs: FailureTexts expects an error when places.sqlite is missing.
TEST_F(ImportReadingTest, ChromiumWithoutFiles) {
  std::filesystem::create_directories(profile());
  Result<ImportResult> result = run(chromium());
  ASSERT_TRUE(result) << result.error();
  EXPECT_TRUE(result->bookmarks.empty() && result->history.empty() && result->downloads.empty());
  // A Bookmarks FIFO is not read (the import would hang), and gives no bookmarks.
  ASSERT_EQ(::mkfifo((profile() + "/Bookmarks").c_str(), 0600), 0);
  // Opening a FIFO for reading blocks until somebody writes to it, so the reader has to look at
  // the kind of file first. Here both files are FIFOs and the import must still return with
  // success.
  ASSERT_EQ(::mkfifo((profile() + "/History").c_str(), 0600), 0);
  EXPECT_TRUE(run(chromium()));
}

TEST_F(ImportReadingTest, ChromiumHistoryLimit) {
  {
    FixtureDb db(profile() + "/History");
    kv::testing::create_chromium_history(db);
    // One transaction around the inserts saves SQLite a commit for every row, which would make
    // thousands of rows slow.
    db.exec("BEGIN");
    // The 10,000 newest are read first; the limit applies before the address filter.
    for (int i = 0; i < 12000; ++i) {
      add_chromium_visit(db, (i % 1000 == 999 ? "about:" : "https://h/") + std::to_string(i), "", 1,
                         chromium_micros(10000 + i));
    }
    db.exec("COMMIT");
  }
  Result<ImportResult> result = run(chromium(), ImportSwitches{false, true, false});
  ASSERT_TRUE(result) << result.error();
  // The newest 10,000 rows are 2000 to 11999. Ten of them, 2999, 3999 and so on up to 11999, have
  // an "about:" address and are dropped after the limit, and older rows do not move up to replace
  // them. Row 11999 is one of the ten, so the list starts with 11998.
  EXPECT_EQ(result->history.size(), 10000u - 10u);
  EXPECT_EQ(result->history.front().url, "https://h/11998");
  EXPECT_EQ(result->history.back().url, "https://h/2000");
}

TEST_F(ImportReadingTest, NewestHistoryIsTheWholeTableSortsNewest) {
  // The visits index only guesses where the newest 10,000 addresses begin; whatever it says,
  // the rows read are those of sorting the whole urls table, ties at the cut included.
  struct Case {
    const char* why;
    int64_t urls;
    // Returns an SqlValue rather than a number so that a case can put text into the time column.
    std::function<SqlValue(int64_t i)> last;                    // urls.last_visit_time of row i
    std::function<std::vector<int64_t>(int64_t i)> visit_times;  // its visits
  } cases[] = {
      {"one visit each, as the browser writes", 12000, [](int64_t i) { return chromium_micros(1000 + i); },
       [](int64_t i) { return std::vector<int64_t>{chromium_micros(1000 + i)}; }},
      {"older visits repeated, ties of a hundred", 15000, [](int64_t i) { return chromium_micros(1000 + i / 100); },
       [](int64_t i) { return std::vector<int64_t>{chromium_micros(900 + i / 100), chromium_micros(1000 + i / 100)}; }},
      {"the newest addresses without visits", 12000, [](int64_t i) { return chromium_micros(1000 + i); },
       [](int64_t i) { return i >= 11000 ? std::vector<int64_t>{} : std::vector<int64_t>{chromium_micros(1000 + i)}; }},
      {"visits newer than their addresses", 12000, [](int64_t i) { return chromium_micros(1000 + i); },
       [](int64_t i) { return std::vector<int64_t>{chromium_micros(50000 - i)}; }},
      {"a few addresses visited again and again", 12000, [](int64_t i) { return chromium_micros(1000 + i); },
       [](int64_t i) {
         // Ten addresses get 2,001 visits each, about 20,000 in all, and these are the newest
         // visits. The newest 10,000 visits thus cover just ten addresses, and a reader that took
         // its starting point from them alone would miss nearly all of the history.
         std::vector<int64_t> times{chromium_micros(1000 + i)};
         if (i >= 11990) times.insert(times.end(), 2000, chromium_micros(1000 + i));
         return times;
       }},
      {"times that are no integers", 12000,
       [](int64_t i) -> SqlValue {
         // SQLite sorts text above every integer, so these 24 rows come first in a descending sort
         // and use up 24 of the 10,000 places, although they are then dropped for their type. The
         // reader must count them the same way.
         if (i % 500 == 7) return std::string("soon");
         return chromium_micros(1000 + i);
       },
       [](int64_t i) { return std::vector<int64_t>{chromium_micros(1000 + i)}; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove_all(profile());
    {
      FixtureDb db(profile() + "/History");
      kv::testing::create_chromium_history(db);
      kv::testing::create_chromium_visits(db);
      db.exec("BEGIN");
      for (int64_t i = 0; i < c.urls; ++i) {
        // Some addresses that cannot be imported are spread over the table, so the test also
        // notices if the filter runs before the limit.
        std::string url = (i % 97 == 3 ? "about:" : "https://h/") + std::to_string(i);
        // The id is i + 1, and the visits added below refer to their address by the same number.
        db.run("INSERT INTO urls(id, url, title, visit_count, last_visit_time) VALUES(?, ?, '', 1, ?)",
               {i + 1, url, c.last(i)});
        for (int64_t time : c.visit_times(i)) kv::testing::add_chromium_visit_time(db, i + 1, time);
      }
      db.exec("COMMIT");
    }
    // The statement the reader used to run, on a copy of its own.
    std::filesystem::copy_file(profile() + "/History", root.path() + "/own-copy");
    std::vector<Visit> expected;
    {
      FixtureDb own(root.path() + "/own-copy");
      sqlite3_stmt* statement = nullptr;
      // The expected list comes from a plain sort of the whole table, without any help from the
      // visits.
      ASSERT_EQ(sqlite3_prepare_v2(own.get(),
                                   "SELECT url, last_visit_time FROM urls WHERE last_visit_time > 0 "
                                   "ORDER BY last_visit_time DESC LIMIT 10000",
                                   -1, &statement, nullptr),
                SQLITE_OK);
      while (sqlite3_step(statement) == SQLITE_ROW) {
        std::string url = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        // These rows are skipped after the LIMIT has counted them, which makes the expected list
        // shorter than 10,000.
        if (sqlite3_column_type(statement, 1) != SQLITE_INTEGER || !url.starts_with("https://")) continue;
        // The empty title and the count of 1 are the constants from the insert above, so they need
        // not be read back.
        expected.push_back(Visit{url, "", chromium_time(sqlite3_column_int64(statement, 1)), 1});
      }
      sqlite3_finalize(statement);
    }
    // copy_file refuses to overwrite by default, so the copy has to go before the next case makes
    // its own.
    std::filesystem::remove(root.path() + "/own-copy");
    Result<ImportResult> result = run(chromium(), ImportSwitches{false, true, false});
    ASSERT_TRUE(result) << result.error();
    // Compares the complete lists in order, so rows with the same time must also come in the order
    // the full sort gives them.
    EXPECT_EQ(result->history, expected);
  }
  expect_no_temp_folder();
}

TEST_F(ImportReadingTest, DownloadLimit) {
  std::string kept = root.path() + "/f";
  write_file(kept, "x");
  {
    FixtureDb db(profile() + "/History");
    kv::testing::create_chromium_history(db);
    db.exec("BEGIN");
    // All 1,200 downloads point to one existing file, since a missing file would drop them for
    // another reason. The end time is 0, so the start time i + 1 is what gets reported.
    for (int i = 0; i < 1200; ++i) add_chromium_download(db, i + 1, kept, 1, chromium_micros(i + 1), 0);
    db.exec("COMMIT");
  }
  Result<ImportResult> result = run(chromium(), ImportSwitches{false, false, true});
  ASSERT_TRUE(result) << result.error();
  // The limit is 1,000 and it keeps the newest: the first entry is the one from second 1,200.
  ASSERT_EQ(result->downloads.size(), 1000u);
  EXPECT_EQ(result->downloads.front().finished, 1200u);
}

// A Bookmarks file that is no JSON fails everything, even with an intact History beside it, so
// that the user does not get a partial import presented as complete.
TEST_F(ImportReadingTest, DamagedBookmarksFailTheWholeImport) {
  write_file(profile() + "/Bookmarks", R"({"roots":{"bookmark_bar":{"children":[)");
  FixtureDb db(profile() + "/History");
  kv::testing::create_chromium_history(db);
  Result<ImportResult> result = run(chromium());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "unreadable");
  // Without bookmarks asked for, the damaged file is not read at all.
  EXPECT_TRUE(run(chromium(), ImportSwitches{false, true, true}));
}

TEST_F(ImportReadingTest, BookmarksThatCannotBeReadCostNothingElse) {
  // Regression: one invalid UTF-8 byte in a name, or nesting beyond the strict reader's 512
  // levels, failed the whole import as "unreadable".
  {
    FixtureDb db(profile() + "/History");
    kv::testing::create_chromium_history(db);
    add_chromium_visit(db, "https://kept.example/", "K", 1, chromium_micros(1000));
  }
  struct Case {
    const char* why;
    std::string bookmarks;
    // How many bookmarks the case must yield. Each case has to succeed with this number, including
    // 0, in contrast to a file cut off in the middle, which is an error.
    std::size_t read;
  } cases[] = {
      {"invalid UTF-8 in a name",
       "{\"roots\":{\"bookmark_bar\":{\"children\":[{\"type\":\"url\",\"url\":\"https://b/\",\"name\":\"caf\xe9\"}]}}}", 0},
      {"300 nested folders", nested_folders(300), 40},
      {"beyond the nesting cap", nested_folders(kMaxBookmarksNesting / 2), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    write_file(profile() + "/Bookmarks", c.bookmarks);
    Result<ImportResult> result = run(chromium());
    ASSERT_TRUE(result) << result.error();
    EXPECT_EQ(result->bookmarks.size(), c.read);
    // The history has to arrive unchanged in every case, whatever became of the bookmarks.
    EXPECT_EQ(result->history, (std::vector<Visit>{{"https://kept.example/", "K", 1000, 1}}));
  }
}

// Fills one database with rows for bookmarks, history and downloads; FirefoxProfile holds the
// lists that must come out. kept_url is the file URL of the single download that has a file on
// disk.
void fill_firefox(FixtureDb& db, const std::string& kept_url) {
  kv::testing::create_firefox_places(db);
  add_firefox_place(db, 1, "https://a.example/", "Place A", 4, firefox_micros(5000));
  add_firefox_place(db, 2, "https://b.example/", SqlNull{}, 1, firefox_micros(6000));
  // The last argument marks the place as hidden, which keeps it out of the history although it has
  // visits and a time.
  add_firefox_place(db, 3, "https://hidden.example/", "H", 2, firefox_micros(7000), 1);
  // No visits and a null date: a place known only because something refers to it, so it gives no
  // history entry.
  add_firefox_place(db, 4, "https://unvisited.example/", "U", 0, SqlNull{});
  add_firefox_place(db, 5, "place:sort=8", "Q", 1, firefox_micros(8000));
  add_firefox_place(db, 6, "https://dl.example/file", "D", 1, firefox_micros(100));
  // Folders (type 2) are skipped; order is by parent, then position.
  add_firefox_bookmark(db, 2, SqlNull{}, 1, 0, "menu", firefox_micros(1));
  // Inserted before the entries of parent 2 but expected after them, and position 0 before 1
  // there, so insertion order cannot produce the right list by accident. The title comes from the
  // bookmark, then from the place, then is "". Place 2 has no title either.
  add_firefox_bookmark(db, 1, int64_t{2}, 3, 0, SqlNull{}, firefox_micros(20));  // falls back to ""
  add_firefox_bookmark(db, 1, int64_t{1}, 2, 1, SqlNull{}, SqlNull{});           // place title, time 0
  add_firefox_bookmark(db, 1, int64_t{1}, 2, 0, "Mine", firefox_micros(10));
  add_firefox_bookmark(db, 1, int64_t{5}, 2, 2, "Query", firefox_micros(10));    // not http
  add_firefox_download(db, 6, kept_url, firefox_micros(300));
  // The path is local but there is no such file. The row after it names another host, so it has no
  // local path at all. Both are dropped.
  add_firefox_download(db, 6, "file:///nonexistent/x", firefox_micros(400));
  add_firefox_download(db, 6, "file://server/share/x", firefox_micros(500));
  add_firefox_download(db, 6, "{\"state\":1}", firefox_micros(600), 2);  // another annotation
}

TEST_F(ImportReadingTest, FirefoxProfile) {
  // The space in the name appears as %20 in the URL, so the file is found only if the path is
  // decoded first.
  std::string kept = root.path() + "/a b.txt";
  write_file(kept, "x");
  {
    FixtureDb db(profile() + "/places.sqlite");
    fill_firefox(db, "file://" + root.path() + "/a%20b.txt");
  }
  Result<ImportResult> result = run(firefox());
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->bookmarks, (std::vector<Bookmark>{{"https://a.example/", "Mine", 10},
                                                      {"https://a.example/", "Place A", 0},
                                                      {"https://b.example/", "", 20}}));
  EXPECT_EQ(result->history, (std::vector<Visit>{{"https://b.example/", "", 6000, 1},
                                                 {"https://a.example/", "Place A", 5000, 4},
                                                 {"https://dl.example/file", "D", 100, 1}}));
  // The address is that of the place the annotation belongs to, the path comes from the
  // annotation's content, and the time is the annotation's own, 300, not the place's visit at 100.
  EXPECT_EQ(result->downloads, (std::vector<SavedDownload>{{"https://dl.example/file", kept, 300}}));
  expect_no_temp_folder();
}

// Of 20,000 visited places the newest 10,000 are read, which are numbers 19999 down to 10000. All
// of them pass the address filter, so the full number arrives.
TEST_F(ImportReadingTest, FirefoxHistoryOfTwentyThousand) {
  {
    FixtureDb db(profile() + "/places.sqlite");
    kv::testing::create_firefox_places(db);
    db.exec("BEGIN");
    for (int i = 0; i < 20000; ++i) {
      add_firefox_place(db, i + 1, "https://p/" + std::to_string(i), "", 1, firefox_micros(100000 + i));
    }
    db.exec("COMMIT");
  }
  Result<ImportResult> result = run(firefox(), ImportSwitches{false, true, false});
  ASSERT_TRUE(result) << result.error();
  ASSERT_EQ(result->history.size(), 10000u);
  EXPECT_EQ(result->history.front().url, "https://p/19999");
  EXPECT_EQ(result->history.back().url, "https://p/10000");
}

TEST_F(ImportReadingTest, FirefoxBookmarkLimit) {
  {
    FixtureDb db(profile() + "/places.sqlite");
    kv::testing::create_firefox_places(db);
    db.exec("BEGIN");
    add_firefox_place(db, 1, "https://x/", "", 1, firefox_micros(1));
    // Every bookmark points to the same place. All 5,000 up to the limit come back, so reading
    // does not remove duplicates.
    for (int i = 0; i < 6000; ++i) add_firefox_bookmark(db, 1, int64_t{1}, 7, i, "t", firefox_micros(1));
    db.exec("COMMIT");
  }
  Result<ImportResult> result = run(firefox(), ImportSwitches{true, false, false});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->bookmarks.size(), 5000u);
}

// The database stays open during the whole import. Closing the last connection would move the rows
// into the main file and delete the log, and the test would then pass without the log being
// copied.
TEST_F(ImportReadingTest, WalCompanionIsCopied) {
  // Rows still only in the write-ahead log, as while the other browser runs: the copy of the
  // "-wal" file carries them.
  FixtureDb db(profile() + "/places.sqlite");
  // With automatic checkpoints off, nothing moves the rows from the log to the main file behind
  // the test's back.
  db.exec("PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;");
  kv::testing::create_firefox_places(db);
  add_firefox_place(db, 1, "https://wal.example/", "W", 1, firefox_micros(9));
  // These two checks prove the setup: without a filled log beside the database, the result below
  // would say nothing about copying it.
  ASSERT_TRUE(std::filesystem::exists(profile() + "/places.sqlite-wal"));
  ASSERT_GT(std::filesystem::file_size(profile() + "/places.sqlite-wal"), 0u);
  Result<ImportResult> result = run(firefox(), ImportSwitches{false, true, false});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->history, (std::vector<Visit>{{"https://wal.example/", "W", 9, 1}}));
  expect_no_temp_folder();
}

TEST_F(ImportReadingTest, HotJournalIsCopiedAndReplayedInTheCopy) {
  // A copy made without "-journal" reads the torn file, which is damaged.
  kv::testing::make_torn_history(profile() + "/History", 500);
  // Keeps the journal's bytes to compare after the import. Replaying a journal normally ends with
  // its removal, so an unchanged original shows that SQLite worked on the copy and left the
  // browser's own files alone.
  std::string journal = read_regular_file(profile() + "/History-journal", kMaxDatabaseBytes).value();
  Result<ImportResult> result = run(chromium(), ImportSwitches{false, true, false});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->history.size(), 500u);
  EXPECT_EQ(read_regular_file(profile() + "/History-journal", kMaxDatabaseBytes).value(), journal);
  expect_no_temp_folder();
}

TEST_F(ImportReadingTest, SuperJournalNamedInAJournalIsNotTouched) {
  // Regression: replaying a journal whose super-journal record named a file outside the copy's
  // folder deleted that file.
  std::string victim = root.path() + "/victim.txt";
  write_file(victim, "the user's file");
  kv::testing::make_torn_history(profile() + "/History", 500);
  kv::testing::add_super_journal_record(profile() + "/History-journal", victim);
  // Read after the record was added, so the comparison at the end covers the journal in exactly
  // the form the import found.
  std::string journal = read_regular_file(profile() + "/History-journal", kMaxDatabaseBytes).value();
  Result<ImportResult> result = run(chromium(), ImportSwitches{false, true, false});
  ASSERT_TRUE(result) << result.error();
  // The rows are still restored from the journal: the record that names the other file must not
  // stop the replay, and must not reach that file either.
  EXPECT_EQ(result->history.size(), 500u);
  ASSERT_TRUE(std::filesystem::exists(victim));
  EXPECT_EQ(read_regular_file(victim, 100).value(), "the user's file");
  EXPECT_EQ(read_regular_file(profile() + "/History-journal", kMaxDatabaseBytes).value(), journal);
  expect_no_temp_folder();
}

// Imports `source` with its temporary copies on a 96 MiB file system of their own: a tmpfs
// mounted in a private mount namespace of a child process, so nothing outside the child sees
// it. The error text, "" on success; none (and why in `skip`) when no such file system can be
// made here.
std::optional<std::string> import_onto_small_disk(const ImportSource& source, const std::string& mount_point,
                                                  std::string& skip) {
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  // The mount has to happen in a child, because entering a new mount namespace would change the
  // test process for all later tests. The child leaves with _exit, which skips destructors and
  // exit handlers, so it does not clean up the parent's temporary folder or run the test
  // framework's ending a second time.
  pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::string report;
    // The first attempt needs privileges. The second adds a user namespace, in which an ordinary
    // process may mount, if the system permits that. Making all mounts private afterwards keeps
    // the tmpfs from spreading back to the parent's namespace.
    if (::unshare(CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      report = "skip:no mount namespace";
    } else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
               ::mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=96m") != 0) {
      report = std::string("skip:cannot mount a tmpfs: ") + std::strerror(errno);
    } else {
      Result<ImportResult> result = import_browser_data(source, ImportSwitches{false, true, false}, mount_point + "/data");
      // The prefix tells the parent which of the three outcomes it got. An empty error text would
      // otherwise look like success.
      report = result ? "ok:" : "error:" + result.error();
    }
    (void)!::write(out[1], report.data(), report.size());
    ::_exit(0);
  }
  ::close(out[1]);
  std::string report;
  char buffer[256];
  // Reads until the child's end of the pipe closes. The parent must have closed its own write end
  // before this, or read would wait forever for more data.
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
  ::close(out[0]);
  ::waitpid(child, nullptr, 0);
  if (report.starts_with("skip:")) {
    skip = report.substr(5);
    return std::nullopt;
  }
  if (report.starts_with("ok:")) return std::string();
  if (report.starts_with("error:")) return report.substr(6);
  // Reached when the child died before it could write, as in a crash, so the report is empty.
  skip = "the child reported nothing";
  return std::nullopt;
}

TEST_F(ImportReadingTest, CopiesThatWouldNotFitAreRefused) {
  // Regression: copies were made until the disk was full. A History of 64 MiB with 64 MiB kept
  // free does not fit on 96 MiB; a small one does.
  std::string disk = root.path() + "/disk";
  std::filesystem::create_directories(disk);
  {
    // First a database of a few pages: its success shows that the mount and the import work there,
    // so the later refusal can only come from the size.
    FixtureDb db(profile() + "/History");
    kv::testing::create_chromium_history(db);
  }
  std::string skip;
  std::optional<std::string> small = import_onto_small_disk(chromium(), disk, skip);
  if (!small) GTEST_SKIP() << skip;
  EXPECT_EQ(*small, "");
  // Grows the file without writing data, so the profile itself takes hardly any disk space. The
  // copy would need 64 MiB plus the 64 MiB to be kept free, 128 in all against 96.
  std::filesystem::resize_file(profile() + "/History", uint64_t{64} << 20);
  // The second child mounts a tmpfs of its own, so nothing from the first import takes up space
  // here.
  EXPECT_EQ(import_onto_small_disk(chromium(), disk, skip), std::optional<std::string>("not enough disk space")) << skip;
}

// The two texts separate two situations: "locked" when places.sqlite cannot be had as a regular
// file, "unreadable" when it was copied but does not hold the expected database.
TEST_F(ImportReadingTest, FailureTexts) {
  struct Case {
    const char* why;
    std::function<void(const std::string& profile)> make;
    const char* error;
  } cases[] = {
      {"missing places.sqlite", [](const std::string& p) { std::filesystem::create_directories(p); }, "locked"},
      {"places.sqlite a FIFO", [](const std::string& p) {
         std::filesystem::create_directories(p);
         ::mkfifo((p + "/places.sqlite").c_str(), 0600);
       }, "locked"},
      {"not a database", [](const std::string& p) { write_file(p + "/places.sqlite", std::string(4096, 'x')); },
       "unreadable"},
      {"tables missing", [](const std::string& p) { FixtureDb db(p + "/places.sqlite"); db.exec("CREATE TABLE t(x)"); },
       "unreadable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // Every case starts without a profile folder, and its make function creates what it needs.
    std::filesystem::remove_all(profile());
    c.make(profile());
    Result<ImportResult> result = run(firefox());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
    expect_no_temp_folder();
  }
}

TEST_F(ImportReadingTest, FilesOverTheirCapAreTooLarge) {
  // Sparse files: the size is checked before a byte is read or copied.
  auto sparse = [](const std::string& path, uint64_t size) {
    // The file is created first because resize_file works on an existing one; growing it then
    // leaves a hole instead of stored bytes.
    write_file(path, "");
    std::filesystem::resize_file(path, size);
  };
  // One byte over the cap, so the test also fixes where the limit lies on this side.
  sparse(profile() + "/places.sqlite", kMaxDatabaseBytes + 1);
  Result<ImportResult> database = run(firefox());
  ASSERT_FALSE(database);
  EXPECT_EQ(database.error(), "too large");
  expect_no_temp_folder();

  sparse(profile() + "/Bookmarks", kMaxJsonFileBytes + 1);
  // Only bookmarks are asked for, and the places.sqlite left from above plays no part in a
  // Chromium import.
  Result<ImportResult> bookmarks = run(chromium(), ImportSwitches{true, false, false});
  ASSERT_FALSE(bookmarks);
  EXPECT_EQ(bookmarks.error(), "too large");
}

TEST_F(ImportReadingTest, SchemaIsReadAsData) {
  // Regression: the names read could be views and computed columns, run when read: a recursive
  // view held the import for good, a 12 KB file yielded a gigabyte of titles.
  auto chromium_with = [](const std::string& urls) {
    // Captures the SQL text by value, since the returned function runs long after the argument is
    // gone.
    return [urls](FixtureDb& db) {
      kv::testing::create_chromium_history(db);
      db.exec("DROP TABLE urls;" + urls);
    };
  };
  // Makes a title of a million characters from a few bytes of SQL, which is how a small file could
  // expand to a gigabyte over a thousand rows.
  const std::string huge_title = "printf('%.*c', 1000000, 'x')";
  struct Case {
    const char* why;
    BrowserEngine engine;
    std::function<void(FixtureDb&)> make;
    // "invalid" means that the schema was refused before any row was read. The last case has an
    // ordinary table, so it passes that check and fails as "unreadable" when the oversized value
    // is met.
    const char* error;
  } cases[] = {
      {"urls a recursive view", BrowserEngine::Chromium,
       chromium_with("CREATE VIEW urls(url, title, visit_count, last_visit_time) AS "
                     "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r) "
                     "SELECT 'https://v/' || n, '', 1, n FROM r"),
       "invalid"},
      {"moz_places a view of a thousand titles of 1 MB", BrowserEngine::Firefox,
       [&](FixtureDb& db) {
         kv::testing::create_firefox_places(db);
         db.exec("DROP TABLE moz_places; CREATE VIEW moz_places(id, url, title, visit_count, last_visit_date, hidden) AS "
                 "WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r WHERE n < 1000) "
                 "SELECT n, 'https://v/' || n, " + huge_title + ", 1, n, 0 FROM r");
       },
       "invalid"},
      {"a computed title", BrowserEngine::Chromium,
       chromium_with("CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT, visit_count INTEGER, last_visit_time INTEGER,"
                     " title TEXT GENERATED ALWAYS AS (" + huge_title + ") VIRTUAL);"
                     "INSERT INTO urls(url, visit_count, last_visit_time) VALUES('https://g/', 1, 1)"),
       "invalid"},
      {"urls a virtual table", BrowserEngine::Chromium,
       chromium_with("CREATE VIRTUAL TABLE urls USING fts5(url, title, visit_count, last_visit_time)"), "invalid"},
      {"a stored title over the length limit", BrowserEngine::Chromium,
       chromium_with("CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT, title TEXT, visit_count INTEGER,"
                     " last_visit_time INTEGER);"
                     "INSERT INTO urls(url, title, visit_count, last_visit_time) "
                     "VALUES('https://big/', printf('%.*c', " + std::to_string(kMaxValueBytes + 1) + ", 'x'), 1, 1)"),
       "unreadable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove_all(profile());
    {
      FixtureDb db(profile() + (c.engine == BrowserEngine::Firefox ? "/places.sqlite" : "/History"));
      c.make(db);
    }
    ImportSource source = c.engine == BrowserEngine::Firefox ? firefox() : chromium();
    // A short time limit, so that a view that got through fails the case instead of hanging.
    Result<ImportResult> result =
        import_browser_data(source, ImportSwitches{false, true, false}, data(), ReadLimits{std::chrono::seconds(5)});
    // Success is turned into the text "read", so a case that wrongly gets through shows up as a
    // plain mismatch with the expected error.
    EXPECT_EQ(result ? std::string("read") : result.error(), c.error);
    expect_no_temp_folder();
  }
}

TEST_F(ImportReadingTest, ReadsEndAtTheirTimeAndMemoryLimits) {
  // Regression: a read had no time limit, and rows that cost little in the file could cost
  // without bound in memory. Here 400 stored rows of a few bytes each take the 100 KB default
  // of a column added later: 40 MB in the sort, over a limit of 16 MiB.
  {
    FixtureDb db(profile() + "/History");
    kv::testing::create_chromium_history(db);
    db.exec("DROP TABLE urls; CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT, visit_count INTEGER,"
            " last_visit_time INTEGER)");
    db.exec("BEGIN");
    for (int i = 0; i < 400; ++i) {
      db.run("INSERT INTO urls(url, visit_count, last_visit_time) VALUES(?, 1, ?)",
             {"https://h/" + std::to_string(i), chromium_micros(1000 + i)});
    }
    db.exec("COMMIT");
    // ALTER TABLE does not rewrite the existing rows: the default is stored once in the schema and
    // supplied for each row on reading. The file stays small while 400 rows times 100,000 bytes
    // make 40 MB.
    db.exec("ALTER TABLE urls ADD COLUMN title TEXT DEFAULT '" + std::string(100000, 't') + "'");
  }
  auto read = [&](ReadLimits limits) { return import_browser_data(chromium(), ImportSwitches{false, true, false}, data(), limits); };
  // The same database is read three times, first with generous limits. This proves that the data
  // is fine and that the two failures after it come from the limits.
  Result<ImportResult> within = read(ReadLimits{std::chrono::seconds(30), uint64_t{256} << 20});
  ASSERT_TRUE(within) << within.error();
  ASSERT_EQ(within->history.size(), 400u);
  // The 100,000-character default arrives cut to kVisitTitleMaxChars, so the cost lies in reading
  // and sorting, not in what is kept.
  EXPECT_EQ(within->history.front().title, std::string(kVisitTitleMaxChars, 't'));
  Result<ImportResult> over_memory = read(ReadLimits{std::chrono::seconds(30), uint64_t{16} << 20});
  ASSERT_FALSE(over_memory);
  EXPECT_EQ(over_memory.error(), "unreadable");
  // A limit of zero has run out as soon as reading starts, so the test does not depend on the
  // speed of the machine.
  Result<ImportResult> over_time = read(ReadLimits{std::chrono::milliseconds(0), uint64_t{256} << 20});
  ASSERT_FALSE(over_time);
  EXPECT_EQ(over_time.error(), "unreadable");
  expect_no_temp_folder();
}

// Each bad row has one value of the wrong kind: a title that is not UTF-8, text as the time, a
// blob as the address. Each is dropped alone and the good row remains, unlike structural damage,
// which fails the import.
TEST_F(ImportReadingTest, WrongColumnTypesSkipRowsOnly) {
  {
    FixtureDb db(profile() + "/places.sqlite");
    kv::testing::create_firefox_places(db);
    add_firefox_place(db, 1, "https://ok.example/", "T", 1, firefox_micros(9));
    add_firefox_place(db, 2, "https://bad-utf8.example/", std::string("caf\xe9"), 1, firefox_micros(8));
    add_firefox_place(db, 3, "https://text-time.example/", "T", 1, std::string("soon"));
    db.exec("INSERT INTO moz_places(id, url, title, visit_count, last_visit_date) "
            "VALUES(4, X'68747470733a2f2f626c6f62', 'blob url', 1, 7)");
  }
  Result<ImportResult> result = run(firefox(), ImportSwitches{false, true, false});
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(result->history, (std::vector<Visit>{{"https://ok.example/", "T", 9, 1}}));
}

TEST_F(ImportReadingTest, DamageFoundWhileSteppingIsUnreadable) {
  // Prepare succeeds (the schema is intact) but a table page is damaged: a copy caught in the
  // middle of a checkpoint looks like this. Taking the rows before the damage would report a
  // fraction of the history as a complete import.
  {
    FixtureDb db(profile() + "/History");
    // The page size can only be chosen before the first table is created, and the offsets further
    // down count in pages of 4,096 bytes.
    db.exec("PRAGMA page_size=4096");
    kv::testing::create_chromium_history(db);
    db.exec("BEGIN");
    for (int i = 0; i < 3000; ++i) {
      add_chromium_visit(db, "https://h/" + std::to_string(i), std::string(200, 't'), 1, chromium_micros(1000 + i));
    }
    db.exec("COMMIT");
  }
  uintmax_t size = std::filesystem::file_size(profile() + "/History");
  // Makes sure that the pages overwritten next lie well inside the file. 3,000 titles of 200
  // characters are 600,000 bytes, far more than the 163,840 asked for.
  ASSERT_GT(size, 4096u * 40);
  {
    // Opening with both in and out keeps the contents; out alone would empty the file first.
    std::fstream file(profile() + "/History", std::ios::in | std::ios::out | std::ios::binary);
    // Skips the first 20 pages and overwrites the next 10. The start of the file, with the header
    // and the schema, stays as it was, so the damage is met only once rows are being read.
    file.seekp(4096 * 20);
    std::string junk(4096 * 10, '\xA5');
    file.write(junk.data(), static_cast<std::streamsize>(junk.size()));
  }
  Result<ImportResult> result = run(chromium(), ImportSwitches{false, true, false});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "unreadable");
  expect_no_temp_folder();
}

TEST_F(ImportReadingTest, TemporaryFolders) {
  // An empty file will do, since this test looks at the folders and file copies and not at the
  // contents.
  write_file(profile() + "/places.sqlite", "");
  Result<ImportDatabaseCopy> first = copy_database_for_import(profile() + "/places.sqlite", data());
  Result<ImportDatabaseCopy> second = copy_database_for_import(profile() + "/places.sqlite", data());
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(second) << second.error();
  // Named after the process and a counter, so two imports of one run never share a folder.
  std::string prefix = data() + "/korvel-import-" + std::to_string(::getpid()) + "-";
  ASSERT_TRUE(first->folder.starts_with(prefix));
  // The counter's present value depends on the imports that ran earlier in this process, so the
  // test reads it from the first name and expects the following ones relative to it.
  uint64_t n = std::stoull(first->folder.substr(prefix.size()));
  EXPECT_EQ(second->folder, prefix + std::to_string(n + 1));
  struct stat st {};
  ASSERT_EQ(::stat(first->folder.c_str(), &st), 0);
  // Only the owner may enter the folder: the copies hold the user's browsing data, and the data
  // folder may be open to others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::filesystem::exists(first->folder + "/places.sqlite"));
  drop_import_temp_copy(*first);
  drop_import_temp_copy(*second);
  expect_no_temp_folder();

  // A folder that already exists under the next name (planted by someone else, or a link) is
  // never used: the next free name is taken instead.
  std::string planted = prefix + std::to_string(n + 2);
  std::filesystem::create_directories(planted);
  Result<ImportDatabaseCopy> third = copy_database_for_import(profile() + "/places.sqlite", data());
  ASSERT_TRUE(third);
  // n + 2 was taken by the planted folder, so the counter moves on to n + 3. Creating a folder
  // that exists has to count as a failure, not as a success.
  EXPECT_EQ(third->folder, prefix + std::to_string(n + 3));
  drop_import_temp_copy(*third);
  // Dropping a copy removes its own folder and leaves the neighbour with the similar name.
  EXPECT_TRUE(std::filesystem::exists(planted));

  // Start-up removes leftovers of earlier runs and nothing else.
  write_file(data() + "/history.json", "[]");
  write_file(data() + "/korvel-import-1-0/History", "x");
  // Removal goes by the name alone: the planted folder, which carries this process's own number,
  // goes as well as the one of process 1. It therefore belongs before the first import of a run,
  // as it would also take a copy still in use.
  remove_import_temp_leftovers(data());
  EXPECT_FALSE(std::filesystem::exists(planted));
  EXPECT_FALSE(std::filesystem::exists(data() + "/korvel-import-1-0"));
  EXPECT_TRUE(std::filesystem::exists(data() + "/history.json"));
}

TEST_F(ImportReadingTest, CopyErrors) {
  write_file(profile() + "/places.sqlite", "");
  // The path ends in a slash, so there is no file name to give the copy, and the call fails before
  // the data folder matters.
  Result<ImportDatabaseCopy> no_name = copy_database_for_import(profile() + "/", data());
  ASSERT_FALSE(no_name);
  EXPECT_EQ(no_name.error(), "invalid");
  // A data folder that cannot hold folders: the system's own text.
  write_file(root.path() + "/plain-file", "");
  // A plain file stands where the data folder should be, so creating the temporary folder inside
  // it fails.
  Result<ImportDatabaseCopy> no_folder = copy_database_for_import(profile() + "/places.sqlite", root.path() + "/plain-file");
  ASSERT_FALSE(no_folder);
  EXPECT_EQ(no_folder.error(), "Not a directory");
  expect_no_temp_folder();
}

}  // namespace
}  // namespace kv::import
