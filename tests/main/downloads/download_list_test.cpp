// The live download list: entries from start to end, the saved-download merge and the message.
#include "main/downloads/download_list.h"

#include <gtest/gtest.h>

#include "../fake_browser.h"

namespace kv::testing {
namespace {

// One text per entry in list order, oldest start first, so a single comparison checks both the
// number of entries and the state of each.
std::vector<std::string> states(const AppState& state) {
  std::vector<std::string> out;
  for (const DownloadEntry& entry : state.downloads) out.emplace_back(download_state_text(entry.state));
  return out;
}

TEST(DownloadList, SavedDownloadsMergeOldestFirstBeforeAnyTabId) {
  FakeBrowser browser;
  {
    // The file must be complete before started(), which reads the saved downloads while it builds
    // the state.
    Store store = store_load(browser.folder.path());
    store.downloads = {{"https://a/", "/d/a.zip", 100}, {"https://b/", "/d/b.zip", 200}};
    write_saved_downloads_file(store);
  }
  AppState& state = browser.started();
  ASSERT_EQ(state.downloads.size(), 2u);
  EXPECT_EQ(state.downloads[0].id, 1u);
  EXPECT_EQ(state.downloads[1].id, 2u);
  // The two downloads used ids 1 and 2 before the first tab was made, so no tab can share an id
  // with a download.
  EXPECT_GE(state.tabs.at(0).id, 3u);
  // The message turns the list round: the state has the oldest first, the items have the newest
  // first, so id 2 comes before id 1. The JSON library sorts object keys by name, which is why the
  // expected text has "id" first and "url" last.
  const auto message = downloads_message(state.downloads);
  EXPECT_EQ(message.dump(),
            R"({"items":[{"id":2,"name":"b.zip","path":"/d/b.zip","started":200,"state":"done","url":"https://b/"},)"
            R"({"id":1,"name":"a.zip","path":"/d/a.zip","started":100,"state":"done","url":"https://a/"}],"t":"downloads"})");
}

// Regression: the end of a download was matched by address, so with two downloads of one
// address the first to end marked the other entry, and a failed partial file could be saved.
TEST(DownloadList, EndMatchesItsOwnDownloadByKey) {
  FakeBrowser browser;
  AppState& state = browser.started();
  // Both downloads have the same address and differ only in path and in the last field, the key
  // (11 and 12). The third field is the private flag.
  handle_download_started(state, DownloadStarted{"https://h/f.zip", "/d/f.zip", false, 11});
  handle_download_started(state, DownloadStarted{"https://h/f.zip", "/d/f (1).zip", false, 12});
  // Ends the first download as failed and gives no path. The entry stays in the list, but nothing
  // goes into the store, which keeps only completed downloads.
  handle_download_finished(state, DownloadFinished{"https://h/f.zip", std::nullopt, false, 11});
  EXPECT_EQ(states(state), (std::vector<std::string>{"failed", "progress"}));
  EXPECT_TRUE(state.store.downloads.empty());
  handle_download_finished(state, DownloadFinished{"https://h/f.zip", std::nullopt, true, 12});
  EXPECT_EQ(states(state), (std::vector<std::string>{"failed", "done"}));
  ASSERT_EQ(state.store.downloads.size(), 1u);
  EXPECT_EQ(state.store.downloads[0].path, "/d/f (1).zip") << "the path from the start is kept";
}

TEST(DownloadList, EndsAndClears) {
  FakeBrowser browser;
  AppState& state = browser.started();
  handle_download_started(state, DownloadStarted{"https://h/p.zip", "/d/p.zip", true, 1});
  // A path given at the end replaces the one from the start, for a file that ended up under
  // another name. Without one, the first path stays.
  handle_download_finished(state, DownloadFinished{"https://h/p.zip", "/d/p2.zip", true, 1});
  EXPECT_EQ(state.downloads[0].path, "/d/p2.zip");
  EXPECT_TRUE(state.store.downloads.empty()) << "a private download is never saved";

  handle_download_started(state, DownloadStarted{"https://h/r.zip", "/d/r.zip", false, 2});
  // Key 99 belongs to no entry. Were the end applied to the latest download instead, the running
  // one would be marked done.
  handle_download_finished(state, DownloadFinished{"https://h/x", std::nullopt, true, 99});
  EXPECT_EQ(states(state), (std::vector<std::string>{"done", "progress"})) << "an unmatched end changes nothing";

  // Drops the finished entry, which moves the running one from index 1 to 0. The end that follows
  // must still find it, so the match cannot rest on a position in the list.
  downloads_keep_in_progress(state.downloads);
  EXPECT_EQ(states(state), std::vector<std::string>{"progress"});
  handle_download_finished(state, DownloadFinished{"https://h/r.zip", std::nullopt, true, 2});
  EXPECT_EQ(state.store.downloads.size(), 1u);
}

TEST(DownloadList, MergeSkipsLivePathsAndSortsStably) {
  FakeBrowser browser;
  AppState& state = browser.started();
  state.downloads.clear();
  DownloadEntry live;
  live.url = "https://h/a";
  // Names the same file as the saved "/d/a.zip" in another spelling. Paths are compared in normal
  // form, so the saved entry is skipped and the file is not listed twice.
  live.path = "/d//./a.zip";
  live.state = kDownloadDone;
  live.started = 150;
  state.downloads.push_back(live);
  state.store.downloads = {{"https://h/a", "/d/a.zip", 100}, {"https://h/b", "/d/b.zip", 150}, {"https://h/c", "/d/c.zip", 50}};
  // Of the saved entries a is skipped, while b (150) and c (50) are put in front of the live entry
  // (150). Sorting by start moves c to the front and, being stable, leaves b ahead of the live
  // entry.
  merge_saved_downloads(state);
  std::vector<std::string> paths;
  for (const auto& e : state.downloads) paths.push_back(*e.path);
  // b has the same start as the live entry and, being merged, goes first.
  EXPECT_EQ(paths, (std::vector<std::string>{"/d/c.zip", "/d/b.zip", "/d//./a.zip"}));
}

// The name falls back to "download" whenever the path has no usable last part. The path itself is
// still sent: null if there is none, and with U+FFFD in place of the byte FF, because JSON text
// has to be valid UTF-8.
TEST(DownloadList, MessageNamesAndPaths) {
  struct Case {
    const char* why;
    std::optional<std::string> path;
    std::string name;
    nlohmann::json path_json;
  };
  const Case cases[] = {
      {"plain", "/d/a.zip", "a.zip", "/d/a.zip"},
      {"no path", std::nullopt, "download", nullptr},
      {"undecodable last part", "/d/bad\xFF.zip", "download", "/d/bad\xEF\xBF\xBD.zip"},
      {"ends in ..", "/d/..", "download", "/d/.."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    DownloadEntry entry;
    entry.url = "https://h/";
    entry.path = c.path;
    const auto item = downloads_message({entry})["items"][0];
    EXPECT_EQ(item["name"], c.name);
    EXPECT_EQ(item["path"], c.path_json);
  }
}

}  // namespace
}  // namespace kv::testing
