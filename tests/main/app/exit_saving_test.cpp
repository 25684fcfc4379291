// Saving at close and before a relaunch: the session kept, history written only when changed,
// and the wipe of clear_on_exit.
#include "main/app/exit_saving.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../fake_browser.h"
#include "../../support/file_size_limit.h"
#include "../../support/stderr_capture.h"
#include "main/tabs/tabs.h"
#include "store/profile_file.h"
#include "main/ui/settings_patch.h"

namespace kv::testing {
namespace {

// Reads in binary so comparisons are byte for byte. A missing file gives an empty string rather
// than an error, so a check against "[]" also proves that the file exists.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the start-up tabs with these, in strip order; a leading "P:" makes a tab private.
void set_tabs(AppState& state, const std::vector<std::string>& entries, std::size_t active) {
  // The list is changed directly in the state, so no tab is opened or closed through the browser's
  // own functions. Ids restart at 100 on each call and are unique within the new strip.
  state.tabs.clear();
  uint64_t id = 100;
  for (const std::string& entry : entries) {
    Tab tab;
    tab.is_private = entry.rfind("P:", 0) == 0;
    tab.url = tab.is_private ? entry.substr(2) : entry;
    tab.id = id++;
    state.tabs.push_back(std::move(tab));
  }
  // This index counts private entries too, unlike the one in the saved session.
  state.active = active;
}

// The saved index must point into the list of normal tabs, so it is the number of normal tabs
// before the active one, or 0 when the active tab is private or there is none.
TEST(ExitSaving, SessionKeepsNormalTabsAndTheActivePlaceAmongThem) {
  struct Case {
    const char* why;
    std::vector<std::string> tabs;
    std::size_t active;
    Session expected;
  };
  const Case cases[] = {
      {"private active tab counts as none", {"https://a/", "P:https://p/", "https://b/"}, 1, {{"https://a/", "https://b/"}, 0}},
      {"last of three", {"https://a/", "https://b/", "https://c/"}, 2, {{"https://a/", "https://b/", "https://c/"}, 2}},
      {"private tabs before the active one do not count", {"P:https://p1/", "https://a/", "P:https://p2/", "https://b/"}, 3, {{"https://a/", "https://b/"}, 1}},
      {"only private tabs", {"P:https://p1/", "P:https://p2/"}, 0, {{}, 0}},
      {"no tabs", {}, 0, {{}, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeBrowser browser;
    AppState& state = browser.started();
    set_tabs(state, c.tabs, c.active);
    EXPECT_EQ(session_from_tabs(state), c.expected);
  }
}

TEST(ExitSaving, NormalSaveWritesSessionAndOnlyChangedHistory) {
  FakeBrowser browser;
  AppState& state = browser.started();
  set_tabs(state, {"https://a/", "https://b/"}, 1);
  const std::string history = state.store.folder + "/history.json";
  // Removed after start-up, so that the file's presence after the save can only mean that the save
  // wrote it.
  std::filesystem::remove(history);

  save_on_exit(state);
  EXPECT_TRUE(state.exiting);
  EXPECT_EQ(load_session(browser.folder.path()), (Session{{"https://a/", "https://b/"}, 1}));
  EXPECT_FALSE(std::filesystem::exists(history)) << "no history change, no history write";

  store_add_visit(state.store, "https://a/", 1000);
  // Proves that the visit is still only in memory. Had store_add_visit written it at once, the
  // check below would say nothing about save_on_exit.
  ASSERT_NE(state.store.unsaved_history_changes, 0u);
  save_on_exit(state);
  EXPECT_NE(read_file(history).find("https://a/"), std::string::npos);
  EXPECT_EQ(state.store.unsaved_history_changes, 0u);
  EXPECT_EQ(browser.platform.web_context()->clears(), 0);
}

TEST(ExitSaving, WipeEmptiesTracesKeepsBookmarksAndWaitsForTheEngine) {
  FakeBrowser browser;
  Settings settings;
  settings.clear_on_exit = true;
  // The settings must be on disk before started(), because start-up loads them from the profile
  // folder.
  browser.write_settings(settings);
  AppState& state = browser.started();
  set_tabs(state, {"https://a/", "https://b/", "https://c/"}, 0);
  store_add_visit(state.store, "https://a/", 1000);
  store_add_saved_download(state.store, "https://a/f.zip", "/tmp/f.zip", 1000);
  state.store.bookmarks.push_back(Bookmark{"https://a/", "A", 5});
  // The bookmark was pushed straight into the list, so it needs an explicit write to give the wipe
  // a file to leave alone.
  write_bookmarks_file(state.store);
  const std::string bookmarks_before = read_file(state.store.folder + "/bookmarks.json");

  save_on_exit(state);
  EXPECT_EQ(read_file(state.store.folder + "/history.json"), "[]");
  EXPECT_EQ(read_file(state.store.folder + "/downloads.json"), "[]");
  EXPECT_EQ(load_session(browser.folder.path()), Session{});
  EXPECT_EQ(read_file(state.store.folder + "/bookmarks.json"), bookmarks_before);
  EXPECT_EQ(browser.platform.web_context()->clears(), 1);
  // Regression: the clearing was started and not awaited, so site data could survive the exit.
  const auto& log = browser.platform.log();
  // The match is on the whole log entry, number included, so a changed wait in the wipe needs a
  // change here as well.
  EXPECT_NE(std::find(log.begin(), log.end(), "run_loop_until 10000"), log.end());
}

// Regression: the wipe kept a history or downloads file refused at start-up aside as "<name>.bad",
// so the traces the user asked to erase stayed on disk.
TEST(ExitSaving, WipeLeavesNoCopyOfARefusedHistoryOrDownloadList) {
  FakeBrowser browser;
  Settings settings;
  settings.clear_on_exit = true;
  browser.write_settings(settings);
  browser.folder.write("history.json", R"([{"url":"https://secret/","title":"S","last":1}])");
  browser.folder.write("downloads.json", "[7]");
  // This copy is there before the run starts: the wipe has to delete existing copies, besides
  // making none from the two refused files above.
  browser.folder.write("history.bad", "[1]");
  AppState& state = browser.started();
  save_on_exit(state);
  EXPECT_EQ(read_file(state.store.folder + "/history.json"), "[]");
  EXPECT_EQ(read_file(state.store.folder + "/downloads.json"), "[]");
  EXPECT_FALSE(browser.folder.exists("history.bad"));
  EXPECT_FALSE(browser.folder.exists("downloads.bad"));
}

// Regression: a damaged settings.json or session.json was overwritten at the first save with
// no copy kept.
// Regression: a bookmark whose save failed on a full disk showed as saved and was lost at close,
// since bookmarks are not written at exit; a history write that failed waited 25 more changes.
TEST(ExitSaving, FilesWhoseLastSaveFailedAreWrittenAgainAtTheirNextChangeAndAtClose) {
  FakeBrowser browser;
  AppState& state = browser.started({"https://a/"});
  const std::string folder = state.store.folder;
  // Capturing starts before the first failing write, as the last check needs that write's message
  // at the very start of the text.
  StderrCapture quiet;
  {
    // The limit holds until the end of this block, so every save tried inside it fails and those
    // after it can succeed.
    FileSizeLimit full_disk;
    toggle_bookmark_active(state);
    // The bound is inclusive, which gives one visit more than the threshold: for 25, i runs from 0
    // to 25 and adds 26. That makes the history try a write while writes still fail. The addresses
    // differ, so the visits are not repeats of one page.
    for (int i = 0; i <= static_cast<int>(kHistoryChangesBeforeWrite); ++i) {
      store_add_visit(state.store, "https://v" + std::to_string(i) + "/", 1000);
    }
    store_add_saved_download(state.store, "https://a/f", "/downloads/f", 1000);
    apply_settings_patch(state, nlohmann::json{{"theme", "light"}});
  }
  for (const std::string_view name : {kBookmarksFile, kHistoryFile, kDownloadsFile}) {
    EXPECT_TRUE(profile_save_failed(folder, name)) << name;
  }
  EXPECT_TRUE(profile_save_failed(folder, kSettingsFile));
  // A first write that fails must leave no partial file under the real name.
  EXPECT_FALSE(std::filesystem::exists(folder + "/bookmarks.json"));

  // Room again: the history's next change writes it at once.
  store_add_visit(state.store, "https://next/", 2000);
  EXPECT_NE(read_file(folder + "/history.json").find("https://v0/"), std::string::npos);
  EXPECT_FALSE(profile_save_failed(folder, kHistoryFile));
  // Bookmarks, downloads and settings have had no change since their failure, so this save is what
  // has to write them.
  save_on_exit(state);
  EXPECT_NE(read_file(folder + "/bookmarks.json").find("https://a/"), std::string::npos);
  EXPECT_NE(read_file(folder + "/downloads.json").find("/downloads/f"), std::string::npos);
  EXPECT_EQ(load_settings(browser.folder.path()).theme, "light");
  for (const std::string_view name : {kBookmarksFile, kHistoryFile, kDownloadsFile, kSettingsFile}) {
    EXPECT_FALSE(profile_save_failed(folder, name)) << name;
  }
  // Position 0 means the captured text begins with this message: the bookmark toggle was the first
  // save to fail. A missing message gives npos, which fails too.
  EXPECT_EQ(quiet.take().find("Korvel Browser: cannot save " + folder + "/bookmarks.json: File too large\n"), 0u);
}

TEST(ExitSaving, DamagedSettingsAndSessionAreKeptAsideAndTheWipeRemovesTheCopies) {
  FakeBrowser browser;
  // Both texts are well-formed JSON with one unacceptable value each, a number as homepage here
  // and a negative active index below, and each file is refused as a whole.
  const std::string settings = "{\"theme\": \"light\", \"homepage\": 7}";
  const std::string session = "{\"tabs\": [\"https://kept/\"], \"active\": -1}";
  browser.folder.write("settings.json", settings);
  browser.folder.write("session.json", session);
  AppState& state = browser.started();
  EXPECT_TRUE(state.settings_rejected);
  EXPECT_TRUE(state.session_rejected);
  EXPECT_FALSE(browser.folder.exists("settings.bad")) << "start-up writes nothing";
  // The first settings write is what sets the refused text aside. The session's copy appears only
  // at save_on_exit, when the session is first written.
  apply_settings_patch(state, nlohmann::json{{"theme", "light"}});
  EXPECT_EQ(browser.folder.read("settings.bad"), settings);
  EXPECT_EQ(load_settings(browser.folder.path()).theme, "light");
  set_tabs(state, {"https://a/"}, 0);
  save_on_exit(state);
  EXPECT_EQ(browser.folder.read("session.bad"), session);
  EXPECT_EQ(load_session(browser.folder.path()), (Session{{"https://a/"}, 0}));

  // Switched on in memory only, so the second save of the same run takes the wipe path and meets
  // the copies made above.
  state.settings.clear_on_exit = true;
  save_on_exit(state);
  EXPECT_FALSE(browser.folder.exists("session.bad"));
  EXPECT_FALSE(browser.folder.exists("settings.bad"));
  EXPECT_EQ(load_session(browser.folder.path()), Session{});
  EXPECT_EQ(load_settings(browser.folder.path()).theme, "light") << "the wipe leaves the settings";
}

TEST(ExitSaving, RelaunchSavesStartsItselfAndEnds) {
  FakeBrowser browser;
  // Neither argument may reach the new process: the expected command line has just the profile
  // folder and the restart mark, and the open tabs travel through the saved session.
  browser.add_args({"https://x.test/", "--smoke-test"});
  AppState& state = browser.started();
  relaunch_browser(state);
  auto& system = browser.platform.system();
  // Stops the test here if nothing was spawned, since the next check indexes the first entry.
  ASSERT_EQ(system.spawned().size(), 1u);
  EXPECT_EQ(system.spawned()[0],
            (std::vector<std::string>{"--profile=" + browser.folder.path(), "--after-restart"}));
  EXPECT_EQ(system.exit_codes(), std::vector<int>{0});
  EXPECT_TRUE(load_session(browser.folder.path()).has_value());
}

TEST(ExitSaving, RelaunchWithoutExecutableJustEnds) {
  FakeBrowser browser;
  AppState& state = browser.started();
  // Cleared after start-up, so only the relaunch sees the empty path. It then has nothing to
  // spawn, but must still exit exactly once with code 0.
  browser.platform.system().executable.clear();
  relaunch_browser(state);
  EXPECT_TRUE(browser.platform.system().spawned().empty());
  EXPECT_EQ(browser.platform.system().exit_codes(), std::vector<int>{0});
}

}  // namespace
}  // namespace kv::testing
