// The self-update on the loop thread over the in-memory platform, against the test's update
// server on 127.0.0.1 (KORVEL_UPDATE_URL) and an executable in the test's folder.
#include "main/update/update_events.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../fake_browser.h"
#include "main/app/data_folders.h"
#include "main/loop/user_event_handler.h"
#include "main/ui/ui_commands.h"
#include "support/test_http_server.h"
#include "support/test_signer.h"

namespace kv::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The path carries the running version. It stays the same after an install, because the process is
// still 0.1.5 until it restarts.
constexpr char kCheckPath[] = "/api/update/linux/x86_64/0.1.5";

// A test prepares files, system fields or routes, calls start(), then sends page messages and runs
// the loop until the worker's result has been handled. send, run_until, status and the page
// helpers need start() first.
class UpdateEvents : public ::testing::Test {
 protected:
  // Runs before start(), so the browser finds the server's address, its executable and the
  // download in place.
  void SetUp() override {
    ::setenv("KORVEL_UPDATE_URL", (server_.origin() + "/").c_str(), 1);
    std::filesystem::create_directories(browser_.folder.file("bin"));
    // Tests read this text back to tell that the executable was left alone.
    browser_.folder.write("bin/korvel-browser", "old program");
    ::chmod(browser_.folder.file("bin/korvel-browser").c_str(), 0755);
    browser_.platform.system().executable = browser_.folder.file("bin/korvel-browser");
    // The download is always on offer, so a request count of 0 for "/new" means that nobody asked
    // for it.
    server_.set("/new", HttpRoute::with_body(new_bytes_));
  }
  // The variable belongs to the process and would otherwise reach the tests that follow.
  void TearDown() override { ::unsetenv("KORVEL_UPDATE_URL"); }

  // The settings must be on disk before the browser starts. Anything the start itself looks at,
  // such as leftovers or the packaged flag, has to be set before this call.
  AppState& start(bool auto_update) {
    Settings settings;
    settings.auto_update = auto_update;
    browser_.write_settings(settings);
    state_ = &browser_.started();
    browser_.make_ui_ready();
    return *state_;
  }

  // The release is signed with the release key, so it passes the signature check. A second call
  // replaces the answer of the first.
  void offer(const std::string& version) {
    Release r = TestSigner::release_key().signed_release(version, server_.url("/new"), new_bytes_, "notes");
    server_.set(kCheckPath, HttpRoute::with_body(release_json(r)));
  }

  // The message is handled before this returns, so a test can look at "checking" or "downloading"
  // at once, without running the loop.
  void send(const json& message) { handle_ui_message(*state_, message.dump()); }

  // Handles posted events until `done` holds; false when it did not within a few seconds.
  bool run_until(const std::function<bool()>& done) {
    // The condition is tested before each round, so one that already holds runs nothing. 1000
    // rounds of 10 ms give a worker at least 10 seconds.
    for (int i = 0; i < 1000 && !done(); ++i) {
      std::this_thread::sleep_for(10ms);
      browser_.platform.while_running = nullptr;
      // The loop runs on the test's own thread, so done() reads the state between two runs and
      // never during one.
      browser_.loop->run(*state_);
    }
    return done();
  }
  bool run_until_idle() {
    // The flag covers checks and installs alike.
    return run_until([&] { return !state_->update_busy; });
  }
  std::string status() const { return state_->update_state.value("status", ""); }

  // The messages the page received, parsed.
  std::vector<json> page_messages() const {
    std::vector<json> messages;
    const std::string prefix = "window.kv&&kv.recv(";
    for (const std::string& script : browser_.ui_view().scripts()) {
      if (!script.starts_with(prefix)) continue;
      // Cuts the call's prefix and its closing parenthesis. For a script of 33 characters, the
      // prefix takes 19 and the parenthesis 1, which leaves the 13 of {"t":"state"}.
      messages.push_back(json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 1)));
    }
    return messages;
  }
  // Gives null when no state was pushed. Messages are kept from the start on, so the last one
  // wins.
  json last_pushed_update() const {
    json last;
    for (const json& m : page_messages()) {
      if (m.value("t", "") == "state") last = m["update"];
    }
    return last;
  }

  // Declared before browser_, so the server outlives the browser that talks to it.
  TestHttpServer server_;
  FakeBrowser browser_;
  AppState* state_ = nullptr;
  // The length is what the releases give as their size and what the progress messages count up to.
  std::string new_bytes_ = std::string(600'000, 'n');
};

TEST_F(UpdateEvents, CheckAnswers) {
  start(/*auto_update=*/false);
  Release broken = TestSigner::release_key().signed_release("0.2.0", server_.url("/new"), new_bytes_);
  // A signature by another key over other data cannot match this release.
  broken.signature = TestSigner::other_key().sign("x");
  Release old_broken = broken;
  // With the running version the broken signature no longer matters: the expected answer is
  // "none", so the version is compared before the signature is judged.
  old_broken.version = "0.1.5";
  struct Case {
    const char* name;
    HttpRoute route;
    json expected;  // update_state without "checked"
  } cases[] = {
      {"204", HttpRoute::with_body("").with_status(204), {{"status", "none"}}},
      {"404", HttpRoute::with_body("").with_status(404), {{"status", "none"}}},
      {"500", HttpRoute::with_body("").with_status(500), {{"error", "HTTP 500"}, {"status", "error"}}},
      {"not newer, broken signature", HttpRoute::with_body(release_json(old_broken)), {{"status", "none"}}},
      {"newer, broken signature", HttpRoute::with_body(release_json(broken)),
       {{"error", "signature mismatch"}, {"status", "error"}}},
  };
  // 204 and 404 both mean that there is no update; only other failures, such as 500, become an
  // error shown to the page.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.set(kCheckPath, c.route);
    send({{"t", "updateCheck"}});
    EXPECT_EQ(state_->update_state, (json{{"manual", true}, {"status", "checking"}}));
    EXPECT_EQ(last_pushed_update(), state_->update_state);
    ASSERT_TRUE(run_until_idle());
    json got = state_->update_state;
    // The time of the check differs from run to run, so only its type is tested before it is
    // removed.
    if (got.contains("checked")) {
      EXPECT_TRUE(got["checked"].is_number_unsigned());
      got.erase("checked");
    }
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(last_pushed_update(), state_->update_state);
  }
  EXPECT_EQ(server_.requests().back().header("user-agent"), "Korvel-Browser/0.1.5 (linux; x86_64)");
}

TEST_F(UpdateEvents, FoundReleaseWaitsWithoutAutoUpdate) {
  start(/*auto_update=*/false);
  offer("0.1.6");
  send({{"t", "updateCheck"}});
  ASSERT_TRUE(run_until_idle());
  EXPECT_EQ(state_->update_state, (json{{"managed", false}, {"notes", "notes"}, {"size", 600'000},
                                        {"status", "available"}, {"version", "0.1.6"}}));
  ASSERT_TRUE(state_->pending_release.has_value());
  // Finding a release must not download it while automatic updates are off.
  EXPECT_EQ(server_.count("/new"), 0u);
  // A failed check keeps the release found before.
  server_.set(kCheckPath, HttpRoute::with_body("").with_status(503));
  send({{"t", "updateCheck"}});
  ASSERT_TRUE(run_until_idle());
  EXPECT_EQ(status(), "error");
  EXPECT_TRUE(state_->pending_release.has_value());
  // A check that finds none clears it.
  server_.set(kCheckPath, HttpRoute::with_body("").with_status(204));
  send({{"t", "updateCheck"}});
  ASSERT_TRUE(run_until_idle());
  EXPECT_FALSE(state_->pending_release.has_value());
}

TEST_F(UpdateEvents, AutoUpdateInstallsAndReportsProgress) {
  start(/*auto_update=*/true);
  offer("0.1.6");
  send({{"t", "updateCheck"}});
  // Waits for the install, not just the check. Accepting "error" as well ends the wait at once on
  // a failure, and the comparison below then shows its text.
  ASSERT_TRUE(run_until([&] { return status() == "ready" || status() == "error"; }));
  EXPECT_EQ(state_->update_state, (json{{"status", "ready"}, {"version", "0.1.6"}}));
  EXPECT_FALSE(state_->update_busy);
  EXPECT_TRUE(state_->pending_release.has_value());
  EXPECT_EQ(browser_.folder.read("bin/korvel-browser"), new_bytes_);
  // The work file must be gone, and the folder must exist, since is_empty throws for a missing
  // path.
  EXPECT_TRUE(std::filesystem::is_empty(browser_.folder.file("updates")));
  std::vector<json> progress;
  bool saw_downloading = false;
  for (const json& m : page_messages()) {
    if (m.value("t", "") == "updateProgress") progress.push_back(m);
    if (m.value("t", "") == "state" && m["update"].value("status", "") == "downloading") {
      saw_downloading = true;
      // Later progress goes out as small messages of its own, so a state that says "downloading"
      // must still show 0 received.
      EXPECT_EQ(m["update"], (json{{"received", 0}, {"status", "downloading"}, {"total", 600'000}, {"version", "0.1.6"}}));
    }
  }
  EXPECT_TRUE(saw_downloading);
  // The number is exact: 600'000 bytes give three reports, however the connection splits the body.
  ASSERT_EQ(progress.size(), 3u);
  EXPECT_EQ(progress.back(), (json{{"received", 600'000}, {"t", "updateProgress"}, {"total", 600'000}}));
}

// The mend for downgrades: once 0.1.7 is installed, a replayed older signed release is no update.
TEST_F(UpdateEvents, NoDowngradeAfterAnInstall) {
  start(/*auto_update=*/true);
  offer("0.1.7");
  send({{"t", "updateCheck"}});
  ASSERT_TRUE(run_until([&] { return status() == "ready"; }));
  // In "ready" a tick starts no check, but the command does.
  handle_user_event(*state_, UpdateCheckTick{});
  EXPECT_FALSE(state_->update_busy);
  // Measured against the running 0.1.5 this release would be newer; only the installed 0.1.7 rules
  // it out.
  offer("0.1.6");
  send({{"t", "updateCheck"}});
  ASSERT_TRUE(run_until_idle());
  EXPECT_EQ(status(), "none");
  // The single download is that of 0.1.7.
  EXPECT_EQ(server_.count("/new"), 1u);
  EXPECT_EQ(browser_.folder.read("bin/korvel-browser"), new_bytes_);
  // One request for each command; the tick between them added none.
  EXPECT_EQ(server_.count(kCheckPath), 2u);
}

// Another browser started from the same executable put 0.1.7 there: this one's install of 0.1.6
// leaves it, and the "ready" it shows names the version on disk.
TEST_F(UpdateEvents, ReadyNamesTheVersionOnDisk) {
  // The script answers --version with 0.1.7. The check still finds 0.1.6, newer than the running
  // 0.1.5, but the install must see that the file on disk is newer yet.
  browser_.folder.write("bin/korvel-browser", "#!/bin/sh\n[ \"$1\" = --version ] && echo 0.1.7\n");
  const std::string on_disk = browser_.folder.read("bin/korvel-browser");
  start(/*auto_update=*/true);
  offer("0.1.6");
  send({{"t", "updateCheck"}});
  ASSERT_TRUE(run_until([&] { return status() == "ready" || status() == "error"; }));
  EXPECT_EQ(state_->update_state, (json{{"status", "ready"}, {"version", "0.1.7"}}));
  EXPECT_EQ(last_pushed_update(), state_->update_state);
  EXPECT_EQ(browser_.folder.read("bin/korvel-browser"), on_disk);
}

// A redirect whose body never ends held the page at "Downloading… 0%": it now ends at the size
// cap, and the page gets the error.
TEST_F(UpdateEvents, EndlessRedirectBodyEndsTheInstall) {
  HttpRoute flood = HttpRoute::redirect("/new");
  flood.body = std::string(65'536, 'r');
  server_.set("/flood", std::move(flood).endless());
  // Without automatic updates the check and the install are separate steps, so the error below can
  // only come from the install.
  start(/*auto_update=*/false);
  Release r = TestSigner::release_key().signed_release("0.1.6", server_.url("/flood"), new_bytes_);
  server_.set(kCheckPath, HttpRoute::with_body(release_json(r)));
  send({{"t", "updateCheck"}});
  ASSERT_TRUE(run_until_idle());
  send({{"t", "updateInstall"}});
  ASSERT_TRUE(run_until_idle());
  // An install error names its version; the check errors above do not.
  EXPECT_EQ(state_->update_state, (json{{"error", "response too large"}, {"status", "error"}, {"version", "0.1.6"}}));
  EXPECT_EQ(last_pushed_update(), state_->update_state);
  EXPECT_EQ(browser_.folder.read("bin/korvel-browser"), "old program");
}

// A kill during an install left the work file and the executable's copy; the next start
// removes them, and nothing else.
TEST_F(UpdateEvents, StartRemovesLeftoversOfAKilledInstall) {
  // The leftovers have to be there before start(), which does the removal.
  const std::string updates = local_data_folder(browser_.platform.system()) + "/updates";
  std::filesystem::create_directories(updates);
  // The file beside it, keep.txt, shows that the folder is not simply emptied.
  browser_.folder.write("bin/.korvel-browser-new-Ab3xY9", "part of a copy");
  browser_.folder.write("bin/keep.txt", "the user's");
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // browser starts.
  std::ofstream(updates + "/korvel-browser-0.1.6.part") << "part of a download";
  start(/*auto_update=*/false);
  EXPECT_FALSE(browser_.folder.exists("bin/.korvel-browser-new-Ab3xY9"));
  EXPECT_TRUE(browser_.folder.exists("bin/keep.txt"));
  EXPECT_FALSE(std::filesystem::exists(updates + "/korvel-browser-0.1.6.part"));
  EXPECT_EQ(browser_.folder.read("bin/korvel-browser"), "old program");
}

// A worker thread that cannot be started ends the check or the install at once with the error;
// the exception used to leave the event loop. Run in a child process whose address space has no
// room left for a thread's stack.
TEST_F(UpdateEvents, AWorkerThatCannotStartEndsWithItsError) {
  start(/*auto_update=*/false);
  // Set by hand, because the check in the child fails and the install needs a release to work on.
  state_->pending_release = TestSigner::release_key().signed_release("0.1.6", server_.url("/new"), new_bytes_);
  // The memory limit and the default stack size change only in the child, so the tests that follow
  // are unaffected.
  const pid_t child = ::fork();
  if (child == 0) {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    // The first field of statm is the process's address space in pages. With 50'000 pages of 4096
    // bytes the limit is 204'800'000 + 1'048'576 bytes: 1 MiB to spare, far too little for a 64
    // MiB stack.
    const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (1 << 20);
    const rlimit limit{room, room};
    // Stacks larger than any an ended thread left for reuse, so a new thread needs new memory.
    pthread_attr_t large;
    ::pthread_attr_init(&large);
    ::pthread_attr_setstacksize(&large, 64 << 20);
    // Exit code 2 tells a failed preparation from a failed expectation, which gives 1. _exit
    // leaves without running the parent's exit handlers in the child.
    if (::pthread_setattr_default_np(&large) != 0 || ::setrlimit(RLIMIT_AS, &limit) != 0) ::_exit(2);
    send({{"t", "updateCheck"}});
    // The loop is not run in between: the error must be in place when the command returns.
    const bool check_ended = !state_->update_busy && status() == "error";
    send({{"t", "updateInstall"}});
    // The version proves that this is the install's error and not the one the check left behind.
    const bool install_ended = !state_->update_busy && status() == "error" && state_->update_state["version"] == "0.1.6";
    ::_exit(check_ended && install_ended ? 0 : 1);
  }
  ASSERT_GT(child, 0);
  int wait_status = 0;
  ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
  // An exception that escapes would abort the child, and WIFEXITED would then be false.
  EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) << "status " << wait_status;
}

TEST_F(UpdateEvents, ManagedWhenTheFolderIsNotWritable) {
  // This test does not create the folder, so a new executable cannot be put there whatever rights
  // the test runs with.
  browser_.platform.system().executable = browser_.folder.file("read-only/korvel-browser");
  start(/*auto_update=*/true);
  offer("0.1.6");
  send({{"t", "updateCheck"}});
  ASSERT_TRUE(run_until_idle());
  EXPECT_EQ(state_->update_state["managed"], true);
  EXPECT_EQ(status(), "available");
  EXPECT_EQ(server_.count("/new"), 0u);  // not installed automatically
  // "updateDownload" opens the server's download page; "updateInstall" itself does not test the folder.
  const std::size_t tabs = state_->tabs.size();
  send({{"t", "updateDownload"}});
  ASSERT_EQ(state_->tabs.size(), tabs + 1);
  EXPECT_EQ(state_->tabs[state_->active].url, server_.origin() + "/#telecharger");
  EXPECT_FALSE(state_->tabs[state_->active].is_private);
  send({{"t", "updateInstall"}});
  ASSERT_TRUE(run_until_idle());
  EXPECT_EQ(status(), "error");
  EXPECT_EQ(state_->update_state["version"], "0.1.6");
  // The release is kept after the failure, so the install can be asked for again.
  EXPECT_TRUE(state_->pending_release.has_value());
}

TEST_F(UpdateEvents, InstallErrorKeepsTheRelease) {
  start(/*auto_update=*/false);
  Release r = TestSigner::release_key().signed_release("0.1.6", "http://example.com/new", new_bytes_);
  server_.set(kCheckPath, HttpRoute::with_body(release_json(r)));
  send({{"t", "updateCheck"}});
  ASSERT_TRUE(run_until_idle());
  send({{"t", "updateInstall"}});
  // The refusal is not seen at once: the state goes through "downloading" and turns to the error
  // when the loop handles the result.
  EXPECT_EQ(status(), "downloading");
  ASSERT_TRUE(run_until_idle());
  EXPECT_EQ(state_->update_state, (json{{"error", "insecure download"}, {"status", "error"}, {"version", "0.1.6"}}));
  EXPECT_TRUE(state_->pending_release.has_value());
  EXPECT_EQ(browser_.folder.read("bin/korvel-browser"), "old program");
}

TEST_F(UpdateEvents, BusyGuard) {
  start(/*auto_update=*/false);
  // A release must be pending first, or the install sent below would have nothing to start and
  // would prove nothing.
  offer("0.1.6");
  send({{"t", "updateCheck"}});
  ASSERT_TRUE(run_until_idle());
  // The delay keeps the check under way while the other commands arrive.
  server_.set(kCheckPath, HttpRoute::with_body("").with_status(204).with_delay(500ms));
  send({{"t", "updateCheck"}});
  send({{"t", "updateCheck"}});
  send({{"t", "updateInstall"}});
  handle_user_event(*state_, UpdateCheckTick{});
  EXPECT_EQ(status(), "checking");
  ASSERT_TRUE(run_until_idle());
  // One request is from the first check and one from the delayed one; the repeated command sent
  // none.
  EXPECT_EQ(server_.count(kCheckPath), 2u);
  EXPECT_EQ(server_.count("/new"), 0u);
  EXPECT_EQ(status(), "none");
}

TEST_F(UpdateEvents, TickStartsAutomaticChecksOnly) {
  start(/*auto_update=*/false);
  server_.set(kCheckPath, HttpRoute::with_body("").with_status(204));
  handle_user_event(*state_, UpdateCheckTick{});
  EXPECT_FALSE(state_->update_busy);
  EXPECT_EQ(status(), "idle");
  // The change is made in the live state, so the setting must be read at each tick and not only at
  // the start.
  state_->settings.auto_update = true;
  handle_user_event(*state_, UpdateCheckTick{});
  // "manual" is false for a tick and true for the page's command.
  EXPECT_EQ(state_->update_state, (json{{"manual", false}, {"status", "checking"}}));
  ASSERT_TRUE(run_until_idle());
  EXPECT_EQ(status(), "none");
}

TEST_F(UpdateEvents, PackagedAppNeverChecks) {
  // Set before start(), which is what puts the status at "store".
  browser_.platform.system().packaged = true;
  start(/*auto_update=*/true);
  EXPECT_EQ(status(), "store");
  offer("0.1.6");
  handle_user_event(*state_, UpdateCheckTick{});
  send({{"t", "updateCheck"}});
  // With an offer on the server and a release pending, both commands would have work to do if the
  // packaged case did not stop them.
  state_->pending_release = TestSigner::release_key().signed_release("0.1.6", server_.url("/new"), new_bytes_);
  send({{"t", "updateInstall"}});
  EXPECT_FALSE(state_->update_busy);
  EXPECT_EQ(status(), "store");
  EXPECT_TRUE(server_.requests().empty());
}

TEST(UpdateTimer, TicksUntilTheLoopIsGone) {
  auto queue = std::make_shared<EventQueue>(nullptr);
  std::thread timer(update_timer_thread, EventProxy(queue), 1ms, 1ms);
  int ticks = 0;
  // Allows at least 2 seconds for three ticks, so a slow machine does not fail the test.
  for (int i = 0; i < 2000 && ticks < 3; ++i) {
    while (auto event = queue->pop()) ticks += std::holds_alternative<UpdateCheckTick>(*event);
    std::this_thread::sleep_for(1ms);
  }
  // EXPECT and not ASSERT: leaving here would destroy a thread that was not joined, which ends the
  // whole program.
  EXPECT_GE(ticks, 3);
  // Must come before the join, as the timer runs until a post fails and the join would otherwise
  // never return.
  queue->close();
  timer.join();  // the thread ends once a post fails
}

}  // namespace
}  // namespace kv::testing
