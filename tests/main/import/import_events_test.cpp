// The import on the host: the "importSources" and "import" commands, the worker runs and their
// answers to the page, the merge into the store, and the start-up clean-up of copies.
#include "main/import/import_events.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../import/import_fixtures.h"
#include "../fake_browser.h"
#include "main/loop/user_event_handler.h"
#include "main/ui/ui_commands.h"
#include "store/profile_writer.h"
#include "store/store.h"

namespace kv::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Points HOME and XDG_CONFIG_HOME at a fake home for one test, and back afterwards.
class FakeHome {
 public:
  // Both old values are saved before the variables change. `folder` already exists at this point,
  // since members are constructed before the body runs.
  FakeHome() {
    save("HOME", home_);
    save("XDG_CONFIG_HOME", config_);
    ::setenv("HOME", folder.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder.path() + "/.config").c_str(), 1);
  }
  // Runs before `folder` is destroyed, so the variables no longer name the temporary home when it
  // goes away.
  ~FakeHome() {
    restore("HOME", home_);
    restore("XDG_CONFIG_HOME", config_);
  }
  std::string config(const std::string& rest) const { return folder.path() + "/.config/" + rest; }

  TempFolder folder;

 private:
  // Leaves `out` empty when the variable is not set. The text is copied because a later setenv may
  // invalidate the pointer that getenv returned.
  static void save(const char* name, std::optional<std::string>& out) {
    if (const char* value = std::getenv(name)) out = value;
  }
  // A variable that was not set is removed again, which is different from setting it to an empty
  // text.
  static void restore(const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1); else ::unsetenv(name);
  }
  std::optional<std::string> home_, config_;
};

// The import workers really run here: they read the fake home and post their answers back later.
// What a command does at once can be checked right after send(); anything a worker reports needs
// wait_for() first.
class ImportEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    // Written before the browser starts, because start-up is when the session is read.
    browser_.write_session({"https://a.test/"}, 0);
    state_ = &browser_.started();
    browser_.make_ui_ready();
  }

  // Calls the handler directly and does not run the loop, so a worker's answer stays unhandled
  // until the test runs it.
  void send(const json& message) { handle_ui_message(*state_, message.dump()); }

  // An empty `type` returns every message. Scripts without the prefix are skipped, and a message
  // without "t" counts as type "".
  std::vector<json> page_messages(const std::string& type = "") const {
    std::vector<json> messages;
    const std::string prefix = "window.kv&&kv.recv(";
    for (const std::string& script : browser_.ui_view().scripts()) {
      if (!script.starts_with(prefix)) continue;
      json message = json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 1));
      if (type.empty() || message.value("t", "") == type) messages.push_back(std::move(message));
    }
    return messages;
  }
  // dump() writes the keys in sorted order and without spaces, so tests can compare whole messages
  // as text.
  std::vector<std::string> page_texts(const std::string& type) const {
    std::vector<std::string> out;
    for (const json& message : page_messages(type)) out.push_back(message.dump());
    return out;
  }

  // Handles posted events until `count` messages of `type` arrived (workers post late), or
  // five seconds have passed.
  void wait_for(const std::string& type, std::size_t count = 1) {
    // 500 rounds of 10 ms make the five seconds. `count` covers the whole test, so waiting for a
    // second answer means passing 2. Running out of time is no failure here; the check that
    // follows has to notice it.
    for (int i = 0; i < 500 && page_messages(type).size() < count; ++i) {
      std::this_thread::sleep_for(10ms);
      browser_.platform.while_running = nullptr;
      browser_.loop->run(*state_);
    }
  }

  // A Chromium profile with one bookmark, two visits and one download of `file`.
  void make_chromium_profile(const std::string& file) {
    std::string profile = home_.config("chromium/Default");
    write_file(profile + "/Bookmarks",
               R"({"roots":{"bookmark_bar":{"children":[{"type":"url","url":"https://www.bm.test/","name":""}]}}})");
    FixtureDb db(profile + "/History");
    create_chromium_history(db);
    add_chromium_visit(db, "https://v1.test/", "One", 2, chromium_micros(2000000000));
    add_chromium_visit(db, "https://v2.test/", "Two", 1, chromium_micros(1900000000));
    // The download row carries the file and the times but no address; that comes from the chain
    // row below, joined to it by the id 1.
    add_chromium_download(db, 1, file, 1, chromium_micros(1000), chromium_micros(1000));
    add_chromium_chain(db, 1, 0, "https://dl.test/f");
  }
  // The browser's name, a colon and the profile folder, the same id that importSources gives the
  // page.
  std::string chromium_id() const { return "Chromium:" + home_.config("chromium/Default"); }

  FakeHome home_;
  FakeBrowser browser_;
  AppState* state_ = nullptr;
};

TEST_F(ImportEvents, SourcesMessageListsKeysInByteOrder) {
  // The only file in the profile, so the source is listed with bookmarks true and with history and
  // downloads false.
  write_file(home_.config("chromium/Default/Bookmarks"), "{}");
  send({{"t", "importSources"}});
  wait_for("importSources");
  ASSERT_EQ(page_texts("importSources"),
            (std::vector<std::string>{
                R"({"items":[{"bookmarks":true,"browser":"Chromium","downloads":false,"engine":"chromium",)"
                R"("history":false,"id":")" + chromium_id() + R"(","profile":"Default"}],"t":"importSources"})"}));
}

TEST_F(ImportEvents, NoBrowserGivesAnEmptyList) {
  send({{"t", "importSources"}});
  send({{"t", "importSources"}});  // no busy flag: each request gets its answer
  wait_for("importSources", 2);
  EXPECT_EQ(page_texts("importSources"),
            (std::vector<std::string>{R"({"items":[],"t":"importSources"})", R"({"items":[],"t":"importSources"})"}));
}

TEST_F(ImportEvents, NothingChosenDoesNothing) {
  // Only a JSON true selects a kind: a missing flag, the number 1 and the text "true" all count as
  // not chosen.
  for (const json& message : {json{{"t", "import"}, {"id", "x"}},
                              json{{"t", "import"}, {"id", "x"}, {"bookmarks", 1}, {"history", "true"}, {"downloads", false}}}) {
    send(message);
  }
  EXPECT_FALSE(state_->import_busy);
  EXPECT_TRUE(page_messages("importBusy").empty());
}

TEST_F(ImportEvents, UnknownSourceIsMissingAndOneRunAtATime) {
  send({{"t", "import"}, {"id", "Chromium:/nowhere"}, {"history", true}});
  EXPECT_TRUE(state_->import_busy);
  // The loop has not run since the first command, so that run still counts as busy however quickly
  // its worker ended.
  send({{"t", "import"}, {"id", "Chromium:/nowhere"}, {"bookmarks", true}});  // dropped
  EXPECT_EQ(page_texts("importBusy"), (std::vector<std::string>{R"({"t":"importBusy"})"}));
  wait_for("importDone");
  // Gives a second run, had one been started, time to post its answer; that would show up below as
  // a second importDone.
  std::this_thread::sleep_for(50ms);
  browser_.platform.while_running = nullptr;
  browser_.loop->run(*state_);
  EXPECT_EQ(page_texts("importDone"), (std::vector<std::string>{R"({"error":"missing","ok":false,"t":"importDone"})"}));
  EXPECT_FALSE(state_->import_busy);
  EXPECT_TRUE(page_messages("historyChanged").empty());
}

TEST_F(ImportEvents, FailedRunLeavesTheStoreAlone) {
  // JSON that breaks off, so the source is found but cannot be read: the error is "unreadable",
  // not the "missing" of an unknown id.
  write_file(home_.config("chromium/Default/Bookmarks"), "{\"roots\":");
  send({{"t", "import"}, {"id", chromium_id()}, {"bookmarks", true}});
  wait_for("importDone");
  EXPECT_EQ(page_texts("importDone"), (std::vector<std::string>{R"({"error":"unreadable","ok":false,"t":"importDone"})"}));
  EXPECT_TRUE(state_->store.bookmarks.empty());
  // Waits for pending writes first; otherwise the file could be absent merely because it had not
  // been written yet.
  finish_profile_writes();
  EXPECT_FALSE(browser_.folder.exists("bookmarks.json"));
}

TEST_F(ImportEvents, SuccessfulRunMergesWritesAndTellsThePage) {
  std::string file = home_.folder.path() + "/Downloads/f.bin";
  write_file(file, "bytes");
  make_chromium_profile(file);
  // Taken before the import, so that state messages sent during start-up do not count in the order
  // checked below.
  std::size_t before = browser_.ui_messages();
  send({{"t", "import"}, {"id", chromium_id()}, {"bookmarks", true}, {"history", true}, {"downloads", true}});
  wait_for("importDone");
  ASSERT_EQ(page_texts("importDone"),
            (std::vector<std::string>{R"({"counts":{"bookmarks":1,"downloads":1,"history":2},"ok":true,"t":"importDone"})"}));
  EXPECT_FALSE(state_->import_busy);

  // The page hears of the downloads, the state and the history before the result.
  std::vector<std::string> order;
  // Notes the four types in the order they were sent and passes over others, such as importBusy.
  for (std::size_t i = before; i < browser_.ui_view().scripts().size(); ++i) {
    const std::string& script = browser_.ui_view().scripts()[i];
    for (const char* type : {"downloads", "state", "historyChanged", "importDone"}) {
      if (script.find("\"t\":\"" + std::string(type) + "\"") != std::string::npos) order.push_back(type);
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"downloads", "state",
                                             "historyChanged", "importDone"}));

  EXPECT_EQ(state_->store.bookmarks, (std::vector<Bookmark>{{"https://www.bm.test/", "bm.test", 0}}));
  finish_profile_writes();
  Result<std::vector<Visit>> history = read_history_json(browser_.folder.read("history.json"));
  ASSERT_TRUE(history) << history.error();
  ASSERT_EQ(history->size(), 2u);
  // This visit has the later time of the two, 2000000000 against 1900000000, and stands first in
  // the file.
  EXPECT_EQ((*history)[0].url, "https://v1.test/");
  Result<std::vector<SavedDownload>> downloads = read_saved_downloads_json(browser_.folder.read("downloads.json"));
  ASSERT_TRUE(downloads) << downloads.error();
  EXPECT_EQ(*downloads, (std::vector<SavedDownload>{{"https://dl.test/f", file, 1000}}));
  ASSERT_EQ(state_->downloads.size(), 1u);
  EXPECT_EQ(state_->downloads[0].path, file);
  // No copy of the other browser's database is left in the data folder.
  for (const auto& entry : std::filesystem::directory_iterator(browser_.folder.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("korvel-import-")) << entry.path();
  }

  // The same import again adds nothing, writes nothing, and still refreshes and answers.
  std::filesystem::remove(browser_.folder.file("history.json"));
  send({{"t", "import"}, {"id", chromium_id()}, {"bookmarks", true}, {"history", true}, {"downloads", true}});
  wait_for("importDone", 2);
  // The counts are of items added, not of items found, so the same profile now gives 0 for each
  // kind.
  EXPECT_EQ(page_texts("importDone").back(),
            R"({"counts":{"bookmarks":0,"downloads":0,"history":0},"ok":true,"t":"importDone"})");
  EXPECT_EQ(page_messages("historyChanged").size(), 2u);
  finish_profile_writes();
  EXPECT_FALSE(browser_.folder.exists("history.json"));
  EXPECT_EQ(state_->downloads.size(), 1u);
}

TEST_F(ImportEvents, CopiesAreMadeInTheLocalDataFolder) {
  // Guards the run's temporary parent: copies in the shared temporary folder pass every other
  // test, so the data folder is watched for the copy's own folder coming and going.
  std::string file = home_.folder.path() + "/Downloads/f.bin";
  write_file(file, "bytes");
  make_chromium_profile(file);
  int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, browser_.folder.path().c_str(), IN_CREATE | IN_DELETE | IN_ONLYDIR), 0);
  send({{"t", "import"}, {"id", chromium_id()}, {"history", true}});
  wait_for("importDone");
  ASSERT_EQ(page_texts("importDone"),
            (std::vector<std::string>{R"({"counts":{"bookmarks":0,"downloads":0,"history":2},"ok":true,"t":"importDone"})"}));
  std::vector<std::string> made, removed;
  alignas(inotify_event) char buffer[8192];
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + n;) {
      auto* event = reinterpret_cast<inotify_event*>(at);
      std::string name = event->len ? event->name : "";
      if ((event->mask & IN_ISDIR) && name.starts_with("korvel-import-")) {
        (event->mask & IN_CREATE ? made : removed).push_back(name);
      }
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(removed, made);
}

TEST(ImportStartup, LeftoverCopiesAreRemoved) {
  FakeBrowser browser;
  // Laid out before start-up, which is when folders with this prefix are cleared away.
  // history.json stands beside it to show that other files in the data folder stay.
  write_file(browser.folder.file("korvel-import-77-0/History"), "copy");
  write_file(browser.folder.file("history.json"), "[]");
  browser.started();
  EXPECT_FALSE(browser.folder.exists("korvel-import-77-0"));
  finish_profile_writes();
  EXPECT_TRUE(browser.folder.exists("history.json"));
}

}  // namespace
}  // namespace kv::testing
