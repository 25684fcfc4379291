// The local store: strict loading of the three files, their exact layouts, the list limits and
// counters, history search, and the keeping of a refused file before it is overwritten.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "store/store.h"
#include "../support/file_size_limit.h"
#include "../support/stderr_capture.h"
#include "../support/temp_folder.h"

namespace kv {
namespace {

using testing::TempFolder;

// A store is loaded from a temporary folder, changed through its functions and compared with the
// files it writes. Bookmark and download changes are written at once, while history changes are
// counted and reach the disk at the twenty-fifth, on store_write_history or on a clear. A file
// that is refused leaves its list empty without affecting the other two. The next ordinary write
// then keeps the refused bytes under a .bad name, whereas a clear erases them. Tests that look
// only at memory use a plain Store and stay below twenty-five changes, so no write is triggered.
std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Later writes of the store go back to this folder, so the TempFolder has to outlive every use of
// the store.
Store store_in(const TempFolder& folder) { return store_load(folder.path()); }

// Each element may be an object or an array, and one list may mix the two. One bad element refuses
// the whole list. The numeric limits are tested at the edge: a count of 4294967295 is the largest
// that fits 32 bits and is read, and 4294967296 is refused.
TEST(StoreLoad, HistoryFileIsReadStrictly) {
  struct Case {
    const char* why;
    std::string text;
    int entries;  // -1: refused
  } cases[] = {
      {"object form", R"([{"url":"https://a/","title":"A","last":5,"count":2}])", 1},
      {"positional element", R"([["https://a/","A",5,2]])", 1},
      {"both forms, keys in any order, unknown keys skipped",
       R"( [ {"count":1,"x":null,"last":0,"title":"","url":"u"}, ["v","",1,1] ] )", 2},
      {"empty list", "[]", 0},
      {"largest count and time", R"([["u","",18446744073709551615,4294967295]])", 1},
      {"element lacking count", R"([{"url":"https://a/","title":"","last":5}])", -1},
      {"positional element too short", R"([["u","",1]])", -1},
      {"positional element too long", R"([["u","",1,1,1]])", -1},
      {"field written twice", R"([{"url":"u","url":"u","title":"","last":1,"count":1}])", -1},
      {"count past 32 bits", R"([["u","",1,4294967296]])", -1},
      {"negative time", R"([["u","",-1,1]])", -1},
      {"fractional time", R"([["u","",1.5,1]])", -1},
      {"title given null", R"([["u",null,1,1]])", -1},
      {"element of another type", R"(["u"])", -1},
      {"one bad element among good ones", R"([["u","",1,1],["v","",1]])", -1},
      {"object at the top", R"({"url":"u","title":"","last":1,"count":1})", -1},
      {"trailing characters", R"([] [])", -1},
      {"byte-order mark", "\xEF\xBB\xBF[]", -1},
      {"NUL byte", std::string("[]\0", 3), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempFolder folder;
    folder.write("history.json", c.text);
    Store store = store_in(folder);
    // A refused file and a valid empty list both give size 0; only the flag checked next tells
    // them apart, which is why the table marks refusal with -1.
    EXPECT_EQ(store.history.size(), c.entries < 0 ? 0u : static_cast<std::size_t>(c.entries));
    EXPECT_EQ(store.history_rejected, c.entries < 0);
    EXPECT_FALSE(store.bookmarks_rejected);
    // Entries that come from the file are not changes, so loading must not bring the next
    // automatic write closer.
    EXPECT_EQ(store.unsaved_history_changes, 0u);
    EXPECT_EQ(folder.read("history.json"), c.text);
  }
}

TEST(StoreLoad, EachFileStandsAlone) {
  TempFolder folder;
  folder.write("bookmarks.json", R"([{"url":"https://b/","title":"B","added":3}])");
  // This element has no title, last or count, so the history alone is refused while the files on
  // either side of it load.
  folder.write("history.json", R"([{"url":"https://a/"}])");
  folder.write("downloads.json", R"([["https://d/","/home/u/Downloads/d.zip",9]])");
  Store store = store_in(folder);
  ASSERT_EQ(store.bookmarks.size(), 1u);
  EXPECT_EQ(store.bookmarks[0], (Bookmark{"https://b/", "B", 3}));
  EXPECT_TRUE(store.history.empty());
  EXPECT_TRUE(store.history_rejected);
  ASSERT_EQ(store.downloads.size(), 1u);
  EXPECT_EQ(store.downloads[0], (SavedDownload{"https://d/", "/home/u/Downloads/d.zip", 9}));
  // Records of one file are not those of another.
  EXPECT_FALSE(read_bookmarks_json(R"([["u","t",1,1]])").ok());
  EXPECT_FALSE(read_saved_downloads_json(R"([{"url":"u","path":"p"}])").ok());
}

TEST(StoreFiles, ExactLayouts) {
  // The title mixes a quote and a newline, which must be escaped, with a two-byte character, which
  // is written as it is.
  std::vector<Visit> history = {{"https://a.example/", "T\"\xC3\xA9\n", 1700000000, 2}, {"http://b/", "", 1, 1}};
  EXPECT_EQ(*history_json(history),
            "[\n"
            "  {\n"
            "    \"url\": \"https://a.example/\",\n"
            "    \"title\": \"T\\\"\xC3\xA9\\n\",\n"
            "    \"last\": 1700000000,\n"
            "    \"count\": 2\n"
            "  },\n"
            "  {\n"
            "    \"url\": \"http://b/\",\n"
            "    \"title\": \"\",\n"
            "    \"last\": 1,\n"
            "    \"count\": 1\n"
            "  }\n"
            "]");
  EXPECT_EQ(*bookmarks_json({{"https://b/", "B", 3}}),
            "[\n  {\n    \"url\": \"https://b/\",\n    \"title\": \"B\",\n    \"added\": 3\n  }\n]");
  // The largest 64-bit number must come out digit for digit; passed through a double it would be
  // rounded up to 18446744073709551616.
  EXPECT_EQ(*saved_downloads_json({{"", "/tmp/a b.txt", 18446744073709551615u}}),
            "[\n  {\n    \"url\": \"\",\n    \"path\": \"/tmp/a b.txt\",\n    \"finished\": 18446744073709551615\n  }\n]");
  EXPECT_EQ(*history_json({}), "[]");
  EXPECT_EQ(*bookmarks_json({}), "[]");
  EXPECT_EQ(*saved_downloads_json({}), "[]");
  Result<std::vector<Visit>> back = read_history_json(*history_json(history));
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, history);
}

// Returning to an address updates its entry instead of adding another: the title stays, the time
// becomes 12, the count becomes 2 and the entry moves to the front. Three visits and one title
// change make the four unsaved changes.
TEST(StoreHistory, VisitsMoveToTheFrontAndCount) {
  TempFolder folder;
  Store store = store_in(folder);
  store_add_visit(store, "https://a/", 10);
  store_set_visit_title(store, "https://a/", "A");
  store_add_visit(store, "https://b/", 11);
  store_add_visit(store, "https://a/", 12);
  ASSERT_EQ(store.history.size(), 2u);
  EXPECT_EQ(store.history[0], (Visit{"https://a/", "A", 12, 2}));
  EXPECT_EQ(store.history[1], (Visit{"https://b/", "", 11, 1}));
  EXPECT_EQ(store.unsaved_history_changes, 4u);
}

TEST(StoreHistory, OnlyLowerCaseHttpAndHttpsAreRecorded) {
  const char* ignored[] = {"file:///etc/passwd", "about:blank", "HTTP://a/", "Https://a/", "ftp://a/",
                           "https:/a", "", "data:text/plain,x"};
  Store store;
  for (const char* url : ignored) {
    SCOPED_TRACE(url);
    store_add_visit(store, url, 1);
  }
  EXPECT_TRUE(store.history.empty());
  EXPECT_EQ(store.unsaved_history_changes, 0u);
  store_add_visit(store, "http://a/", 1);
  store_add_visit(store, "https://", 1);
  EXPECT_EQ(store.history.size(), 2u);
}

TEST(StoreHistory, TwentyFifthChangeWritesTheFile) {
  TempFolder folder;
  Store store = store_in(folder);
  // The addresses differ, so this makes 24 entries as well as 24 changes, one short of the
  // automatic write.
  for (int i = 0; i < 24; ++i) store_add_visit(store, "https://a/" + std::to_string(i), 1);
  EXPECT_EQ(store.unsaved_history_changes, 24u);
  EXPECT_FALSE(folder.exists("history.json"));
  store_set_visit_title(store, "https://a/3", "three");  // a title change counts too
  // The write sets the counter back to 0, so the next automatic one is again twenty-five changes
  // away.
  EXPECT_EQ(store.unsaved_history_changes, 0u);
  Result<std::vector<Visit>> written = read_history_json(folder.read("history.json"));
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(*written, store.history);
}

TEST(StoreHistory, TitleChangesForUnknownAddressesDoNothing) {
  Store store;
  store_set_visit_title(store, "https://a/", "A");
  EXPECT_TRUE(store.history.empty());
  // The counter matters as much as the list: a title that finds no entry must not hasten the next
  // write.
  EXPECT_EQ(store.unsaved_history_changes, 0u);
}

// The limit is 300 characters whatever their size, so the two-byte case keeps 600 bytes and the
// four-byte case 1,200. The last case is 1 + 298 + 1 = 300 characters and keeps its outer spaces,
// unlike a bookmark title, which is trimmed.
TEST(StoreHistory, TitlesAreCutByCharactersNotBytes) {
  struct Case {
    const char* why;
    std::string title;
    std::string expected;
  } cases[] = {
      {"400 ASCII characters", std::string(400, 'x'), std::string(300, 'x')},
      {"two-byte characters", repeat("\xC3\xA9", 400), repeat("\xC3\xA9", 300)},
      {"four-byte characters", repeat("\xF0\x9F\x98\x80", 301), repeat("\xF0\x9F\x98\x80", 300)},
      {"exactly 300 kept, spaces untrimmed", " " + std::string(298, 'x') + " ", " " + std::string(298, 'x') + " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Store store;
    store_add_visit(store, "https://a/", 1);
    store_set_visit_title(store, "https://a/", c.title);
    EXPECT_EQ(store.history[0].title, c.expected);
  }
}

// Regression: a title with invalid UTF-8 made every later history write fail.
TEST(StoreHistory, InvalidUtf8TitlesAreRepairedSoTheFileCanBeWritten) {
  TempFolder folder;
  Store store = store_in(folder);
  store_add_visit(store, "https://a/", 1);
  store_set_visit_title(store, "https://a/", "bad \xFF title");
  // The stray byte becomes U+FFFD, the replacement character, whose UTF-8 form is EF BF BD. The
  // repair happens when the title is set, so memory and file hold the same text.
  EXPECT_EQ(store.history[0].title, "bad \xEF\xBF\xBD title");
  store_write_history(store);
  Result<std::vector<Visit>> written = read_history_json(folder.read("history.json"));
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(*written, store.history);

  store.bookmarks = {{"https://b/", "B", 1}};
  // C3 opens a two-byte character that never ends. After the repair the title is one replacement
  // character and not empty, so the host function is not used.
  store_rename_bookmark(store, "https://b/", "\xC3", [](std::string_view) { return std::string("host"); });
  EXPECT_EQ(store.bookmarks[0].title, "\xEF\xBF\xBD");
  EXPECT_EQ(*read_bookmarks_json(folder.read("bookmarks.json")), store.bookmarks);
}

TEST(StoreHistory, CountSaturates) {
  Store store;
  // The entry is placed in the list directly, since reaching this count by visits would take
  // billions of calls. The first visit brings it to the maximum, and the second must leave it
  // there instead of wrapping to 0.
  store.history.push_back({"https://a/", "", 1, UINT32_MAX - 1});
  store_add_visit(store, "https://a/", 2);
  EXPECT_EQ(store.history[0].count, UINT32_MAX);
  store_add_visit(store, "https://a/", 3);
  EXPECT_EQ(store.history[0].count, UINT32_MAX);
}

// The list starts with the addresses 0 to 10004, and the revisit moves 10004 to the front without
// cutting. The new entry makes 10,006, so the last six go, 9998 to 10003. What remains is the new
// one, 10004 and the 9,998 entries from 0 to 9997.
TEST(StoreHistory, CutToTenThousandOnlyByANewEntry) {
  Store store;
  for (int i = 0; i < 10005; ++i) store.history.push_back({"https://a/" + std::to_string(i), "", 1, 1});
  store_add_visit(store, "https://a/10004", 2);  // an existing entry: nothing is cut
  EXPECT_EQ(store.history.size(), 10005u);
  EXPECT_EQ(store.history[0].url, "https://a/10004");
  store_add_visit(store, "https://new/", 3);
  ASSERT_EQ(store.history.size(), 10000u);
  EXPECT_EQ(store.history[0].url, "https://new/");
  EXPECT_EQ(store.history[1].url, "https://a/10004");
  EXPECT_EQ(store.history.back().url, "https://a/9997");
}

// The history is listed newest first and the results keep that order. Some literals are split in
// two because a hex escape takes in every hex digit that follows: without the break, the c of
// "cole" would become part of the escape.
TEST(StoreHistory, SearchFoldsCaseAndKeepsOrder) {
  Store store;
  store.history = {
      {"https://news.example/", "Daily News", 6, 1},
      {"https://ecole.example/", "\xC3\xA9" "cole", 5, 1},           // école
      {"https://kelvin.example/", "\xE2\x84\xAA" "elvin", 4, 1},     // KELVIN SIGN, lower-cases to k
      {"https://greek.example/", "\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3", 3, 1},  // ΣΟΦΟΣ
      {"https://www.example.org/path", "", 2, 1},
      {"https://other.example/", "unrelated", 1, 1},
  };
  // The query ÉCOLE can match only the title, since the address spells the word without the
  // accent. For the Greek title, lowering letter by letter would end in σ, while the query ends in
  // the final form ς. All six addresses contain "example", so the limit of 2 is what ends that
  // search.
  struct Case {
    const char* why;
    std::string query;
    std::size_t limit;
    std::vector<std::string> urls;
  } cases[] = {
      {"empty query returns the newest up to the limit", "", 4,
       {"https://news.example/", "https://ecole.example/", "https://kelvin.example/", "https://greek.example/"}},
      {"capital query finds a lower-case address", "EXAMPLE.ORG", 400, {"https://www.example.org/path"}},
      {"title match", "daily", 400, {"https://news.example/"}},
      {"non-ASCII capital query", "\xC3\x89" "COLE", 400, {"https://ecole.example/"}},  // ÉCOLE
      {"a non-ASCII title lowers to ASCII", "kelv", 400, {"https://kelvin.example/"}},
      {"final sigma", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x82", 400, {"https://greek.example/"}},  // σοφος
      {"limit stops the walk", "example", 2, {"https://news.example/", "https://ecole.example/"}},
      {"no match", "absent", 400, {}},
      {"limit zero", "", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::vector<std::string> urls;
    for (const Visit& v : store_search_history(store, c.query, c.limit)) urls.push_back(v.url);
    EXPECT_EQ(urls, c.urls);
  }
}

TEST(StoreHistory, ClearWritesAnEmptyList) {
  TempFolder folder;
  Store store = store_in(folder);
  store_add_visit(store, "https://a/", 1);
  // Only one change is pending, but a clear does not wait for the twenty-fifth; it writes the
  // empty list at once.
  store_clear_history(store);
  EXPECT_TRUE(store.history.empty());
  EXPECT_EQ(store.unsaved_history_changes, 0u);
  EXPECT_EQ(folder.read("history.json"), "[]");
}

TEST(StoreHistory, FailedWriteKeepsTheOldFileAndResetsTheCounter) {
  TempFolder folder;
  folder.write("history.json", "[]");
  Store store = store_in(folder);
  store_add_visit(store, "https://a/", 1);
  testing::StderrCapture captured;
  {
    testing::FileSizeLimit full_disk;
    store_write_history(store);
  }
  EXPECT_EQ(captured.take(),
            "Korvel Browser: cannot save " + folder.file("history.json") + ": File too large\n");
  // The counter is reset although nothing was saved, so the next automatic attempt comes after
  // twenty-five further changes. The entry itself stays in memory and will be part of that write.
  EXPECT_EQ(store.unsaved_history_changes, 0u);
  EXPECT_EQ(folder.read("history.json"), "[]");
  EXPECT_EQ(store.history.size(), 1u);
}

// Paths are compared by their parts: doubled slashes, "." parts and a trailing slash make no
// difference. A ".." part is not resolved, case counts, and a relative path never equals an
// absolute one.
TEST(StoreDownloads, SamePathReplacesTheOldEntry) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"/home/u/a.txt", "/home/u/a.txt", true},   {"/home//u/./a.txt", "/home/u/a.txt", true},
      {"/home/u/dir/", "/home/u/dir", true},      {"/home/u/A.txt", "/home/u/a.txt", false},
      {"home/u/a.txt", "/home/u/a.txt", false},   {"/home/u/../u/a.txt", "/home/u/a.txt", false},
      {"/home/u\\a.txt", "/home/u/a.txt", false},  // a backslash is part of a name here
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(same_download_path(c.a, c.b), c.same);
  }
  TempFolder folder;
  Store store = store_in(folder);
  store_add_saved_download(store, "https://x/1", "/d/a.txt", 1);
  store_add_saved_download(store, "https://x/2", "/d/b.txt", 2);
  // This path equals that of the first entry, so the old entry is removed and the new one added at
  // the end, with its path kept as spelled here. Downloads therefore run from oldest to newest,
  // the reverse of the history.
  store_add_saved_download(store, "https://x/3", "/d//./a.txt", 3);
  ASSERT_EQ(store.downloads.size(), 2u);
  EXPECT_EQ(store.downloads[0].url, "https://x/2");
  EXPECT_EQ(store.downloads[1], (SavedDownload{"https://x/3", "/d//./a.txt", 3}));
  EXPECT_EQ(*read_saved_downloads_json(folder.read("downloads.json")), store.downloads);
}

TEST(StoreDownloads, KeepsTheNewestThousandAndCutsLongAddresses) {
  TempFolder folder;
  Store store = store_in(folder);
  for (int i = 0; i < 1000; ++i) store.downloads.push_back({"u", "/d/" + std::to_string(i), 1});
  store_add_saved_download(store, "https://x/" + repeat("\xC3\xA9", 2500), "/d/new", 2);
  ASSERT_EQ(store.downloads.size(), 1000u);
  EXPECT_EQ(store.downloads.front().path, "/d/1");
  EXPECT_EQ(store.downloads.back().url, "https://x/" + repeat("\xC3\xA9", 1990));
}

TEST(StoreDownloads, PathThatIsNoTextWritesNothing) {
  TempFolder folder;
  folder.write("downloads.json", "[]");
  Store store = store_in(folder);
  store_add_saved_download(store, "https://x/", "/d/\xFF.bin", 1);
  // The entry is accepted in memory even though its path is not valid UTF-8 and so cannot be
  // written as JSON; the file keeps its earlier text.
  EXPECT_EQ(store.downloads.size(), 1u);
  EXPECT_EQ(folder.read("downloads.json"), "[]");
  // The clear also empties memory, so the path that could not be written no longer stands in the
  // way of later saves.
  store_clear_saved_downloads(store);
  EXPECT_TRUE(store.downloads.empty());
  EXPECT_EQ(folder.read("downloads.json"), "[]");
}

TEST(StoreBookmarks, RemoveAlwaysRewrites) {
  TempFolder folder;
  Store store = store_in(folder);
  store_remove_bookmark(store, "https://not-there/");
  // No bookmark matched and no file existed, yet the removal writes the list, which creates the
  // file.
  EXPECT_EQ(folder.read("bookmarks.json"), "[]");
  // The address appears twice, and removal takes out both entries, whereas a rename changes only
  // the first match.
  store.bookmarks = {{"https://a/", "A", 1}, {"https://b/", "B", 2}, {"https://a/", "A2", 3}};
  store_remove_bookmark(store, "https://a/");
  ASSERT_EQ(store.bookmarks.size(), 1u);
  EXPECT_EQ(*read_bookmarks_json(folder.read("bookmarks.json")), store.bookmarks);
}

// The caller supplies the function that turns an address into a host. This one puts a marker
// before the full address, so a title that came from the fallback is easy to recognise. Trimming
// comes before the test for an empty title, which is why three spaces also end in the fallback.
TEST(StoreBookmarks, RenameTrimsCutsAndFallsBackToTheHost) {
  auto host_of = [](std::string_view url) { return "host-of:" + std::string(url); };
  struct Case {
    const char* why;
    std::string title;
    std::string expected;
  } cases[] = {
      {"trimmed", "  New name \t", "New name"},
      {"Unicode white space trimmed", "\xE3\x80\x80name\xC2\xA0", "name"},
      {"spaces only give the host", "   ", "host-of:https://www.a.example/"},
      {"empty gives the host", "", "host-of:https://www.a.example/"},
      {"cut to 200 characters", repeat("\xC3\xA9", 250), repeat("\xC3\xA9", 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempFolder folder;
    Store store = store_in(folder);
    store.bookmarks = {{"https://www.a.example/", "Old", 1}, {"https://www.a.example/", "Second", 2}};
    store_rename_bookmark(store, "https://www.a.example/", c.title, host_of);
    EXPECT_EQ(store.bookmarks[0].title, c.expected);
    EXPECT_EQ(store.bookmarks[1].title, "Second");  // only the first match
    EXPECT_EQ(*read_bookmarks_json(folder.read("bookmarks.json")), store.bookmarks);
  }
  TempFolder folder;
  Store store = store_in(folder);
  store_rename_bookmark(store, "https://none/", "x", host_of);
  // Unlike a removal, a rename that finds no bookmark writes nothing.
  EXPECT_FALSE(folder.exists("bookmarks.json"));
}

// Regression: one damaged bookmark made the next write replace the user's whole list.
TEST(StoreRejectedFiles, AreKeptBesideBeforeTheFirstOverwrite) {
  struct Case {
    const char* file;
    const char* kept;
    std::function<void(Store&)> write;
  } cases[] = {
      {"bookmarks.json", "bookmarks.bad", [](Store& s) { store_remove_bookmark(s, "x"); }},
      {"history.json", "history.bad", [](Store& s) { store_write_history(s); }},
      {"downloads.json", "downloads.bad", [](Store& s) { write_saved_downloads_file(s); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TempFolder folder;
    // The bare 5 is no record in any of the three lists, so one text serves to get each file
    // refused.
    const std::string damaged = R"([{"url":"https://a/","title":"A","added":1,"last":1,"path":"p"}, 5])";
    folder.write(c.file, damaged);
    Store store = store_in(folder);
    EXPECT_EQ(folder.read(c.file), damaged) << "loading leaves the file alone";
    // The list in memory is empty after the refusal, so this write puts "[]" in the file. The
    // damaged bytes have to be set aside first, or they would be lost here.
    c.write(store);
    EXPECT_EQ(folder.read(c.kept), damaged);
    EXPECT_EQ(folder.read(c.file), "[]");
    // Later writes leave the kept file alone.
    folder.write(c.file, "[ ]");
    // The text "[ ]" just put in place differs from "[]" by a space, so the check below proves
    // that this write took place. The copy must still hold the damaged bytes and not "[ ]".
    c.write(store);
    EXPECT_EQ(folder.read(c.kept), damaged);
    EXPECT_EQ(folder.read(c.file), "[]");
  }
}

// Regression: a clear kept the refused file aside as "<name>.bad", so the history or downloads the
// user asked to erase stayed on disk; a copy kept by an earlier run survived as well.
TEST(StoreRejectedFiles, ClearingErasesTheRefusedFileAndEveryKeptCopy) {
  struct Case {
    const char* file;
    const char* kept;
    std::function<void(Store&)> clear;
  } cases[] = {
      {"history.json", "history.bad", [](Store& s) { store_clear_history(s); }},
      {"downloads.json", "downloads.bad", [](Store& s) { store_clear_saved_downloads(s); }},
  };
  const std::string damaged = R"([{"url":"https://secret/","title":"S","last":1,"count":1,"path":"p"}, 5])";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    {
      SCOPED_TRACE("refused in this run");
      TempFolder folder;
      folder.write(c.file, damaged);
      // This load refuses the file, which would make an ordinary write keep its bytes. The clear
      // has to erase them instead, so no .bad file may appear.
      Store store = store_in(folder);
      c.clear(store);
      EXPECT_EQ(folder.read(c.file), "[]");
      EXPECT_FALSE(folder.exists(c.kept));
    }
    {
      SCOPED_TRACE("kept by an earlier run");
      TempFolder folder;
      // Only the kept copy exists here, so the load has no file to refuse. The clear must
      // therefore remove the copy whether or not anything was refused in this run.
      folder.write(c.kept, damaged);
      Store store = store_in(folder);
      c.clear(store);
      EXPECT_EQ(folder.read(c.file), "[]");
      EXPECT_FALSE(folder.exists(c.kept));
    }
  }
}

TEST(StoreRejectedFiles, NothingIsKeptForMissingOrValidFiles) {
  TempFolder folder;
  folder.write("history.json", "[]");
  Store store = store_in(folder);
  store_write_history(store);
  // bookmarks.json did not exist before this write and history.json was valid, so neither has a
  // refused text to keep.
  write_bookmarks_file(store);
  EXPECT_FALSE(folder.exists("history.bad"));
  EXPECT_FALSE(folder.exists("bookmarks.bad"));
  // The two entries are history.json and bookmarks.json; nothing in this test writes the
  // downloads.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2) << "no temporary file stays";
}

}  // namespace
}  // namespace kv
