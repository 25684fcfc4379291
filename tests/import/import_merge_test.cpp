// The merge of an import into the local store and the files it writes.
#include "import/import_merge.h"

#include <gtest/gtest.h>

#include "../support/temp_folder.h"
#include "store/profile_writer.h"

namespace kv::import {
namespace {

// Stands in for the URL code's host-without-www helper.
std::string test_host(std::string_view url) {
  std::string_view rest = url.substr(url.find("//") + 2);
  std::string host(rest.substr(0, rest.find('/')));
  return host.starts_with("www.") ? host.substr(4) : host;
}

// The tests fill the store and an import result, merge them and compare the counts and the lists
// in memory. Files are checked only after finish_profile_writes(), since the merge merely queues
// them; reading earlier could miss a write.
class ImportMergeTest : public ::testing::Test {
 protected:
  ImportMergeTest() { store.folder = folder.path(); }
  // The merge's writes are queued on the profile writer thread; the folder goes only after them,
  // or a late write puts it back.
  void TearDown() override { finish_profile_writes(); }
  // Consumes the result, so a test that merges twice must assign a fresh one first.
  ImportCounts merge(ImportResult result) { return merge_import_result(store, std::move(result), test_host); }

  // Declared before the store, so it is created first and destroyed last.
  kv::testing::TempFolder folder;
  Store store;
};

TEST_F(ImportMergeTest, BookmarksRules) {
  store.bookmarks = {{"https://kept.example/", "Mine", 5}};
  ImportResult result;
  result.bookmarks = {
      {"https://kept.example/", "Theirs", 9},            // already bookmarked: skipped, title kept
      {"https://www.host.example/a", " \t ", 1},         // empty after trimming: host without www
      {"https://new.example/", "  Spaced \xE2\x80\x83", 2},  // Unicode white space trimmed
      {"https://new.example/", "Twice", 3},              // repeated within the import
      {"ftp://x.example/", "F", 4},
      {"HTTPS://caps.example/", "C", 4},
      {"https://long.example/" + std::string(4000 - 21, 'a'), "4,000 bytes", 6},
      {"https://long.example/" + std::string(4001 - 21, 'a'), "4,001 bytes", 7},
      {"https://title.example/", std::string(199, 'x') + "\xC3\xA9\xC3\xA9", 8},
  };
  ImportCounts counts = merge(std::move(result));
  EXPECT_EQ(counts.bookmarks, 4u);
  ASSERT_EQ(store.bookmarks.size(), 5u);
  EXPECT_EQ(store.bookmarks[0], (Bookmark{"https://kept.example/", "Mine", 5}));
  EXPECT_EQ(store.bookmarks[1], (Bookmark{"https://www.host.example/a", "host.example", 1}));
  EXPECT_EQ(store.bookmarks[2], (Bookmark{"https://new.example/", "Spaced", 2}));
  EXPECT_EQ(store.bookmarks[3].title, "4,000 bytes");
  // The title had 199 + 2 = 201 characters. The cut counts characters, not bytes, so the last é
  // kept is whole and the text is 201 bytes long.
  EXPECT_EQ(store.bookmarks[4].title, std::string(199, 'x') + "\xC3\xA9");  // 200 characters
  finish_profile_writes();
  Result<std::vector<Bookmark>> file = read_bookmarks_json(folder.read("bookmarks.json"));
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(*file, store.bookmarks);
  // A list that gained nothing is not written.
  EXPECT_FALSE(folder.exists("history.json"));
  EXPECT_FALSE(folder.exists("downloads.json"));
}

// 4,998 saved plus 2 new reach 5,000, so the first two of the five imports get in and the other
// three are left out.
TEST_F(ImportMergeTest, BookmarkLimitCountsThisMerge) {
  for (int i = 0; i < 4998; ++i) store.bookmarks.push_back({"https://b/" + std::to_string(i), "t", 0});
  ImportResult result;
  for (int i = 0; i < 5; ++i) result.bookmarks.push_back({"https://n/" + std::to_string(i), "t", 0});
  EXPECT_EQ(merge(std::move(result)).bookmarks, 2u);
  EXPECT_EQ(store.bookmarks.size(), 5000u);
  EXPECT_EQ(store.bookmarks.back().url, "https://n/1");
}

// A known address is updated in place of being added: the later time and the larger count win, and
// the title is filled only if it was empty. So "both" keeps time 500, takes count 7 and gains
// "Filled". The list ends up newest first.
TEST_F(ImportMergeTest, HistoryRules) {
  store.history = {
      {"https://both.example/", "", 500, 2},
      {"https://dup.example/", "first", 400, 1},
      {"https://titled.example/", "Kept", 300, 9},
      {"https://dup.example/", "", 200, 1},  // the index takes the last occurrence
  };
  ImportResult result;
  result.history = {
      {"https://both.example/", "Filled", 100, 7},      // larger count, older time
      {"https://titled.example/", "Other", 900, 1},     // newer time; title kept
      {"https://dup.example/", "Dup", 450, 3},
      {"https://new.example/", "  untrimmed ", 300, 1},  // equal time: after the older entry
      {"https://new.example/", "again", 800, 4},        // added earlier in this merge
      {"about:blank", "", 1000, 1},
  };
  ImportCounts counts = merge(std::move(result));
  // Only "new" counts as added: its second appearance updates the first, and about:blank is
  // refused.
  EXPECT_EQ(counts.history, 1u);
  std::vector<Visit> expected = {
      {"https://titled.example/", "Kept", 900, 9},
      {"https://new.example/", "  untrimmed ", 800, 4},
      {"https://both.example/", "Filled", 500, 7},
      {"https://dup.example/", "Dup", 450, 3},
      {"https://dup.example/", "first", 400, 1},
  };
  EXPECT_EQ(store.history, expected);
  finish_profile_writes();
  Result<std::vector<Visit>> file = read_history_json(folder.read("history.json"));
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(*file, expected);
  // Writing the file clears the count of pending changes.
  EXPECT_EQ(store.unsaved_history_changes, 0u);
}

TEST_F(ImportMergeTest, EqualTimesKeepOlderEntriesFirst) {
  store.history = {{"https://old.example/", "", 300, 1}};
  ImportResult result;
  result.history = {{"https://new.example/", "", 300, 1}};
  merge(std::move(result));
  EXPECT_EQ(store.history[0].url, "https://old.example/");
  EXPECT_EQ(store.history[1].url, "https://new.example/");
}

TEST_F(ImportMergeTest, UpdatesOnlyAreKeptAsPendingChanges) {
  // Regression: an import that only updated known entries wrote nothing and left the change
  // counter at 0, so the close did not save the updates.
  store.history = {{"https://a.example/", "", 500, 1}, {"https://b.example/", "B", 400, 1}};
  // Starts above zero to show that the merge adds to the pending changes of earlier visits and
  // does not overwrite them.
  store.unsaved_history_changes = 3;
  ImportResult result;
  result.history = {{"https://a.example/", "A", 100, 5},
                    {"https://b.example/", "B", 400, 1}};  // changes nothing
  ImportCounts counts = merge(std::move(result));
  EXPECT_EQ(counts.history, 0u);
  EXPECT_EQ(store.history[0], (Visit{"https://a.example/", "A", 500, 5}));
  finish_profile_writes();
  EXPECT_FALSE(folder.exists("history.json"));
  // 3 pending plus 1: "a" got a title and a larger count, while "b" matched what was saved and
  // adds nothing.
  EXPECT_EQ(store.unsaved_history_changes, 4u);

  // Enough pending changes write the file, as visits do.
  result = ImportResult{};
  for (int i = 0; i < 30; ++i) store.history.push_back({"https://u/" + std::to_string(i), "", 1, 1});
  // Each time goes from 1 to 2, so 30 more changes join the 4 pending, which is enough to write
  // the file although no entry is new.
  for (int i = 0; i < 30; ++i) result.history.push_back({"https://u/" + std::to_string(i), "", 2, 1});
  merge(std::move(result));
  finish_profile_writes();
  EXPECT_TRUE(folder.exists("history.json"));
  EXPECT_EQ(store.unsaved_history_changes, 0u);
}

TEST_F(ImportMergeTest, TenThousandNewIntoTenThousand) {
  ImportResult result;
  for (int i = 0; i < 10000; ++i) {
    // Saved entries get the even times from 30000 down and imported ones the odd times from 29999
    // down, so the merged list alternates between them.
    store.history.push_back({"https://old/" + std::to_string(i), "", static_cast<uint64_t>(30000 - 2 * i), 1});
    result.history.push_back({"https://new/" + std::to_string(i), "", static_cast<uint64_t>(29999 - 2 * i), 1});
  }
  ImportCounts counts = merge(std::move(result));
  // The count is taken before the list is cut: all 10,000 are reported although half of them fall
  // off the end.
  EXPECT_EQ(counts.history, 10000u);
  ASSERT_EQ(store.history.size(), 10000u);
  EXPECT_EQ(store.history[0].url, "https://old/0");
  EXPECT_EQ(store.history[1].url, "https://new/0");
  // The newest 10,000 are 5,000 of each kind; the last is new/4999, at 29999 - 9998 = 20001.
  EXPECT_EQ(store.history.back().url, "https://new/4999");
}

// Downloads are matched by cleaned path, not by address: "//./" and a trailing slash make no
// difference. Any scheme is taken, and an empty address too, unlike bookmarks. The list is kept
// oldest first, here 10, 20, 50, 70.
TEST_F(ImportMergeTest, DownloadsRules) {
  store.downloads = {{"https://saved/", "/home/u/a.txt", 50}, {"https://saved/2", "/home/u/c.txt", 10}};
  ImportResult result;
  result.downloads = {
      {"https://theirs/", "/home/u//./a.txt", 99},  // the same file: the saved entry stays
      {"", "/home/u/b.txt", 20},
      {"ftp://any.scheme/" + std::string(3000, 'u'), "/home/u/d.txt", 70},  // url not cut
      {"", "/home/u/b.txt/", 30},  // the same file added earlier in this merge
  };
  ImportCounts counts = merge(std::move(result));
  EXPECT_EQ(counts.downloads, 2u);
  ASSERT_EQ(store.downloads.size(), 4u);
  EXPECT_EQ(store.downloads[0].path, "/home/u/c.txt");
  EXPECT_EQ(store.downloads[1].path, "/home/u/b.txt");
  EXPECT_EQ(store.downloads[2], (SavedDownload{"https://saved/", "/home/u/a.txt", 50}));
  EXPECT_EQ(store.downloads[3].url.size(), 3017u);
  finish_profile_writes();
  Result<std::vector<SavedDownload>> file = read_saved_downloads_json(folder.read("downloads.json"));
  ASSERT_TRUE(file) << file.error();
  EXPECT_EQ(*file, store.downloads);
}

TEST_F(ImportMergeTest, DownloadsKeepTheNewestThousand) {
  ImportResult result;
  for (int i = 0; i < 900; ++i) store.downloads.push_back({"", "/s/" + std::to_string(i), static_cast<uint64_t>(2 * i)});
  for (int i = 0; i < 900; ++i) result.downloads.push_back({"", "/i/" + std::to_string(i), static_cast<uint64_t>(2 * i + 1)});
  // All 900 are reported, though the 400 oldest of them are cut right away.
  EXPECT_EQ(merge(std::move(result)).downloads, 900u);
  ASSERT_EQ(store.downloads.size(), 1000u);
  // Even and odd times together cover 0 to 1799 once each, so the newest thousand run from 800 to
  // 1799.
  EXPECT_EQ(store.downloads.front().finished, 800u);
  EXPECT_EQ(store.downloads.back().finished, 1799u);
}

// The imported entries repeat the saved ones exactly, so no list changes, no file is queued and no
// history change becomes pending.
TEST_F(ImportMergeTest, NothingAddedWritesNothing) {
  store.bookmarks = {{"https://a/", "A", 1}};
  store.downloads = {{"", "/x", 1}};
  ImportResult result;
  result.bookmarks = {{"https://a/", "A", 1}};
  result.downloads = {{"", "/x", 1}};
  ImportCounts counts = merge(std::move(result));
  EXPECT_EQ(counts.bookmarks + counts.history + counts.downloads, 0u);
  finish_profile_writes();
  EXPECT_FALSE(folder.exists("bookmarks.json"));
  EXPECT_FALSE(folder.exists("history.json"));
  EXPECT_FALSE(folder.exists("downloads.json"));
  EXPECT_EQ(store.unsaved_history_changes, 0u);
}

}  // namespace
}  // namespace kv::import
