// The extension glue on the in-memory platform: catalog fetches and their application, queued
// installs and updates, install completions, loading into the fake profile, uninstalls, the
// side panel's commands and filters, and the state message. The workers run in place: a test
// hands each one the event it would have posted.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../fake_browser.h"
#include "base/json/strict_reader.h"
#include "extensions/panel/panel_rules.h"
#include "main/app/data_folders.h"
#include "main/extensions/extension_events.h"
#include "main/loop/user_event_handler.h"
#include "main/ui/ui_commands.h"

namespace kv::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kUiPage = "https://korvel.localhost/chrome.html";

// One run of the install worker as the fixture records it. `update` is false for a run the page
// asked for with extInstall and true for one that a new catalog started for an installed
// extension.
struct StartedInstall {
  Entry entry;
  bool update = false;
};

// No worker finishes by itself here: the fetch worker just counts its calls and the install worker
// just records them. A slug therefore stays busy, and the catalog stays "loading", until the test
// passes CatalogLoaded or ExtensionInstallDone to event(). Folders that should count as installed
// have to be laid out before start().
class ExtensionStore : public ::testing::Test {
 protected:
  // Lays out the installed extensions, starts the browser and records the workers it starts.
  void start(bool supported = true) {
    // Set before the browser starts, because start-up already loads the installed extensions into
    // the profile.
    browser_.platform.extensions_supported = supported;
    state_ = &browser_.started();
    // Possible only once started() has returned: FakeBrowser::start creates the state and then
    // puts in workers that do nothing, which would replace any set earlier.
    state_->extension_workers = {[this](EventProxy) { ++fetches_; },
                                 [this](Entry entry, bool update, ExtensionsFolder, EventProxy) {
                                   installs_.push_back({std::move(entry), update});
                                 }};
    // last_state() and toasts() read the scripts run in the UI view, and messages reach that view
    // only once the page counts as ready.
    browser_.make_ui_ready();
    run();
  }
  // Usable before start(), since the FakeBrowser constructor has already given this system the
  // temporary folder as its --profile argument.
  std::string extensions() { return local_data_folder(browser_.platform.system()) + "/Extensions"; }
  // `extra` is raw JSON placed right after the version, so it has to begin with a comma. Without
  // it, ("tool", "1.0") writes {"name":"Name tool","version":"1.0"}. A path such as
  // ".staging/tool" lays out a staged copy in the same way.
  void install_folder(const std::string& relative, const std::string& version, const std::string& extra = "") {
    fs::create_directories(extensions() + "/" + relative);
    std::ofstream(extensions() + "/" + relative + "/manifest.json")
        << R"({"name":"Name )" << relative << R"(","version":")" << version << "\"" << extra << "}";
  }
  void run() { browser_.loop->run(*state_); }
  // Runs the loop after the message, so that events posted while handling it are dealt with before
  // the test looks at the state.
  void ui(const std::string& text) {
    handle_user_event(*state_, UiMessage{text});
    run();
  }
  void event(UserEvent e) {
    handle_user_event(*state_, std::move(e));
    run();
  }
  // The last {"t":"extensions"} message the page got.
  nlohmann::json last_state() const {
    // Searched from the end, because scripts pile up over the whole test and the newest message is
    // the one that shows the current state.
    const auto& scripts = browser_.ui_view().scripts();
    for (auto it = scripts.rbegin(); it != scripts.rend(); ++it) {
      if (it->find("\"t\":\"extensions\"") == std::string::npos) continue;
      // A script is this 19-character prefix, the JSON and a closing parenthesis. For a script of
      // 60 characters, 60 - 19 - 1 leaves the 40 of the JSON.
      const std::string prefix = "window.kv&&kv.recv(";
      return nlohmann::json::parse(it->substr(prefix.size(), it->size() - prefix.size() - 1));
    }
    return nullptr;
  }
  // Gives the keys oldest first for the whole test. Nothing clears them, so a second failure
  // appears as a second key in the same list.
  std::vector<std::string> toasts() const {
    std::vector<std::string> keys;
    for (const std::string& script : browser_.ui_view().scripts()) {
      const auto at = script.find("\"t\":\"toast\"");
      if (at == std::string::npos) continue;
      const std::string prefix = "window.kv&&kv.recv(";
      keys.push_back(nlohmann::json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 1))["key"]);
    }
    return keys;
  }
  static Entry entry(const std::string& slug, const std::string& version) {
    Entry e;
    e.slug = slug;
    e.name = slug;
    e.version = version;
    e.url = "https://x.test/" + slug + ".zip";
    // Has the length of a SHA-256 digest in hex; the recording worker downloads nothing to compare
    // it with.
    e.sha256 = std::string(64, 'a');
    return e;
  }
  platform::fake::FakeWebContext& profile() const { return *browser_.platform.web_context(); }
  // Null while no panel is open, because the cast keeps a null pointer null; tests compare with
  // nullptr to see that the panel is closed.
  const platform::fake::FakeWebView* panel() const {
    return static_cast<const platform::fake::FakeWebView*>(state_->extension_panel.get());
  }

  FakeBrowser browser_;
  // Points into browser_ and stays null until start() has run, so a test can lay out folders
  // before that but not touch the state.
  AppState* state_ = nullptr;
  // Counts fetches when they start, whether or not a CatalogLoaded ever follows.
  int fetches_ = 0;
  std::vector<StartedInstall> installs_;
};

TEST_F(ExtensionStore, StartLoadsInstalledExtensionsIntoTheProfile) {
  install_folder("tool", "1.0", R"(,"background":{"service_worker":"bg.js"},"action":{"default_popup":"p.html"})");
  // This manifest is as complete as a plain one needs to be, so it is the capital letter in the
  // folder name that keeps the extension off the list.
  install_folder("Bad", "1.0");
  start();
  ASSERT_EQ(state_->installed_extensions.size(), 1u);
  EXPECT_EQ(profile().extension_folders(), std::vector<std::string>{extensions() + "/tool"});
  EXPECT_TRUE(state_->loaded_extensions.contains("tool"));
  // Loading writes this file into the extension's own folder when the manifest names a service
  // worker.
  EXPECT_TRUE(fs::exists(extensions() + "/tool/korvel-background.js"));
  ui(R"({"t":"ready"})");
  const auto message = last_state();
  EXPECT_EQ(message["supported"], true);
  EXPECT_EQ(message["status"], "loading") << "ready starts a fetch";
  EXPECT_EQ(message["installed"][0]["ready"], true);
  EXPECT_EQ(message["installed"][0]["openable"], true);
  EXPECT_EQ(fetches_, 1);
}

// The engine cannot run extensions: they stay listed, never ready, and their files untouched.
TEST_F(ExtensionStore, AnEngineWithoutExtensionsLeavesFilesAsTheyAre) {
  const std::string manifest = R"(,"background":{"service_worker":"bg.js"})";
  install_folder("tool", "1.0", manifest);
  // read() takes a path inside the temporary folder while extensions() gives the full one, hence
  // fs::relative. The text has to be taken before start() to show that start-up did not rewrite
  // it.
  const std::string before = browser_.folder.read(
      fs::relative(extensions() + "/tool/manifest.json", browser_.folder.path()).string());
  start(/*supported=*/false);
  EXPECT_TRUE(state_->loaded_extensions.empty());
  EXPECT_TRUE(profile().calls().empty());
  EXPECT_FALSE(fs::exists(extensions() + "/tool/korvel-background.js"));
  EXPECT_EQ(browser_.folder.read(fs::relative(extensions() + "/tool/manifest.json", browser_.folder.path()).string()),
            before);
  ui(R"({"t":"extCatalog"})");
  EXPECT_EQ(last_state()["supported"], false);
  EXPECT_EQ(last_state()["installed"][0]["ready"], false);
}

TEST_F(ExtensionStore, InstallBeforeTheCatalogWaitsForIt) {
  start();
  // With no catalog yet, the first command starts the fetch and the slug waits in queued_installs.
  // The repeat adds no second entry and "Tool" is not accepted as a slug, but "missing" is queued,
  // because only the catalog can tell that it does not exist.
  ui(R"({"t":"extInstall","slug":"tool"})");
  ui(R"({"t":"extInstall","slug":"tool"})");
  ui(R"({"t":"extInstall","slug":"Tool"})");
  ui(R"({"t":"extInstall","slug":"missing"})");
  EXPECT_EQ(state_->queued_installs, (std::vector<std::string>{"tool", "missing"}));
  EXPECT_EQ(fetches_, 1) << "no second fetch while one runs";
  EXPECT_EQ(last_state()["status"], "loading");
  // Applying the catalog empties the queue. "tool" is listed as 1.0 and 2.0 and gets one install,
  // of 2.0; "other" is listed but nobody asked for it, so it gets none.
  event(CatalogLoaded{std::vector<Entry>{entry("tool", "1.0"), entry("tool", "2.0"), entry("other", "1.0")}});
  EXPECT_TRUE(state_->queued_installs.empty());
  ASSERT_EQ(installs_.size(), 1u) << "the slug the catalog does not list is dropped";
  EXPECT_EQ(installs_[0].entry.version, "2.0") << "the newest entry of the slug";
  EXPECT_FALSE(installs_[0].update);
  EXPECT_EQ(last_state()["status"], "ready");
  // The slug stays busy until ExtensionInstallDone, which this test does not send, so the next
  // command for it is ignored.
  EXPECT_EQ(last_state()["busy"], nlohmann::json::array({"tool"}));
  ui(R"({"t":"extInstall","slug":"tool"})");
  EXPECT_EQ(installs_.size(), 1u) << "one install per slug at a time";
  ui(R"({"t":"extInstall","slug":"nope"})");
  EXPECT_EQ(installs_.size(), 1u) << "a ready catalog without the slug does nothing";
  EXPECT_TRUE(toasts().empty());
}

// The onboarding choice survives a kill: ".queue" stays until each of its installs has ended,
// so a restart after a kill during them installs them again.
TEST_F(ExtensionStore, TheInstallQueueOutlivesAKill) {
  fs::create_directories(extensions());
  std::ofstream(extensions() + "/.queue") << "tool\nother\nmissing";
  start();
  EXPECT_EQ(state_->queued_installs, (std::vector<std::string>{"tool", "other", "missing"}));
  event(CatalogLoaded{std::vector<Entry>{entry("tool", "1.0"), entry("other", "1.0")}});
  ASSERT_EQ(installs_.size(), 2u);
  // Killed with both installs running: the next start has them queued again.
  browser_.state.reset();
  browser_.loop.reset();
  installs_.clear();
  start();
  EXPECT_EQ(state_->queued_installs, (std::vector<std::string>{"tool", "other"})) << "the unlisted slug left";
  event(CatalogLoaded{std::vector<Entry>{entry("tool", "1.0"), entry("other", "1.0")}});
  ASSERT_EQ(installs_.size(), 2u);
  install_folder(".staging/tool", "1.0");
  event(ExtensionInstallDone{"tool", ok_result(), false});
  event(ExtensionInstallDone{"other", make_error("checksum mismatch"), false});
  EXPECT_FALSE(fs::exists(extensions() + "/.queue")) << "both installs ended";
  browser_.state.reset();
  browser_.loop.reset();
  start();
  EXPECT_TRUE(state_->queued_installs.empty());
}

// An install on an engine that cannot run extensions is kept, listed and removable, but the
// toast says it will not run instead of "installed".
TEST_F(ExtensionStore, AnInstallOnAnEngineWithoutExtensionsSaysSo) {
  start(/*supported=*/false);
  ui(R"({"t":"extCatalog"})");
  event(CatalogLoaded{std::vector<Entry>{entry("tool", "1.0")}});
  ui(R"({"t":"extInstall","slug":"tool"})");
  install_folder(".staging/tool", "1.0");
  event(ExtensionInstallDone{"tool", ok_result(), false});
  EXPECT_EQ(toasts(), std::vector<std::string>{"extensions.unsupported"});
  EXPECT_EQ(last_state()["supported"], false);
  EXPECT_EQ(last_state()["installed"][0]["slug"], "tool");
}

TEST_F(ExtensionStore, AFailedFetchKeepsThePreviousCatalog) {
  start();
  ui(R"({"t":"extCatalog"})");
  event(CatalogLoaded{std::vector<Entry>{entry("tool", "1.0")}});
  ui(R"({"t":"extCatalog"})");
  EXPECT_EQ(fetches_, 2) << "after ready a fetch starts again";
  // The error changes the status but not the entries: the one from the first fetch is still in the
  // message to the page.
  event(CatalogLoaded{make_error("HTTP 204")});
  EXPECT_EQ(last_state()["status"], "error");
  EXPECT_EQ(last_state()["catalog"].size(), 1u);
  ui(R"({"t":"extCatalog"})");
  EXPECT_EQ(fetches_, 3) << "after an error too";
}

TEST_F(ExtensionStore, CatalogStartsUpdatesOfInstalledExtensions) {
  // Three cases against one catalog: "newer" at 1.5 is offered 1.0 and 2.0, of which only 2.0 is
  // higher; "same" is offered the version it has; "staged" is offered 3.0 but already has an
  // update waiting.
  install_folder("newer", "1.5");
  install_folder("same", "1.0");
  install_folder("staged", "1.0");
  start();
  state_->staged_extensions.insert("staged");
  ui(R"({"t":"extCatalog"})");
  event(CatalogLoaded{std::vector<Entry>{entry("newer", "1.0"), entry("newer", "2.0"), entry("same", "1.0"),
                                         entry("staged", "3.0")}});
  ASSERT_EQ(installs_.size(), 1u);
  EXPECT_EQ(installs_[0].entry.slug, "newer");
  EXPECT_EQ(installs_[0].entry.version, "2.0");
  EXPECT_TRUE(installs_[0].update);
  // For an update the answer only marks the slug as staged. Nothing moves into place, which is why
  // the message still gives version 1.5.
  event(ExtensionInstallDone{"newer", ok_result(), true});
  EXPECT_TRUE(state_->staged_extensions.contains("newer"));
  EXPECT_TRUE(toasts().empty()) << "an update shows no toast";
  EXPECT_EQ(last_state()["installed"][0]["staged"], true);
  EXPECT_EQ(last_state()["installed"][0]["version"], "1.5") << "the installed version until the next start";
  ui(R"({"t":"extCatalog"})");
  event(CatalogLoaded{std::vector<Entry>{entry("newer", "2.0")}});
  EXPECT_EQ(installs_.size(), 1u) << "a staged extension is not updated again";
}

TEST_F(ExtensionStore, AFreshInstallMovesIntoPlaceAndLoads) {
  start();
  ui(R"({"t":"extCatalog"})");
  event(CatalogLoaded{std::vector<Entry>{entry("tool", "1.0")}});
  ui(R"({"t":"extInstall","slug":"tool"})");
  // Has to exist before the done event, whose handling moves .staging/tool to tool and then loads
  // it from there.
  install_folder(".staging/tool", "1.0");  // what the worker leaves
  event(ExtensionInstallDone{"tool", ok_result(), false});
  EXPECT_EQ(toasts(), std::vector<std::string>{"extensions.installed"});
  EXPECT_TRUE(fs::exists(extensions() + "/tool/manifest.json"));
  EXPECT_FALSE(fs::exists(extensions() + "/.staging/tool"));
  EXPECT_TRUE(state_->loaded_extensions.contains("tool"));
  const auto message = last_state();
  EXPECT_EQ(message["busy"], nlohmann::json::array());
  EXPECT_EQ(message["installed"][0]["slug"], "tool");
  EXPECT_EQ(message["installed"][0]["ready"], true);
  ui(R"({"t":"extInstall","slug":"tool"})");
  EXPECT_EQ(installs_.size(), 1u) << "an installed slug is not installed again";
}

TEST_F(ExtensionStore, FailuresShowOneToast) {
  start();
  ui(R"({"t":"extCatalog"})");
  event(CatalogLoaded{std::vector<Entry>{entry("tool", "1.0"), entry("gone", "1.0")}});
  ui(R"({"t":"extInstall","slug":"tool"})");
  // The first of two ways to fail: here the worker itself reports an error, below it reports
  // success but there is no staged folder to move. Both end in one toast, a free slug and nothing
  // installed.
  event(ExtensionInstallDone{"tool", make_error("checksum mismatch"), false});
  ui(R"({"t":"extInstall","slug":"gone"})");
  event(ExtensionInstallDone{"gone", ok_result(), false});  // nothing staged: activation fails
  EXPECT_EQ(toasts(), (std::vector<std::string>{"extensions.failed", "extensions.failed"}));
  EXPECT_TRUE(state_->busy_extensions.empty());
  EXPECT_TRUE(state_->installed_extensions.empty());
}

TEST_F(ExtensionStore, LoadFailureKeepsTheExtensionListedNotReady) {
  install_folder("tool", "1.0");
  start();
  ASSERT_TRUE(state_->loaded_extensions.contains("tool"));
  // Set after start(), so that the first load succeeds and there is an entry to lose.
  profile().extension_failure = "profile refused";
  // Loads the same folder a second time. The refusal takes the slug out of loaded_extensions,
  // although the earlier load had put it there, and the extension stays listed.
  load_extension_into_profile(*state_, "tool", extensions() + "/tool");
  run();
  EXPECT_FALSE(state_->loaded_extensions.contains("tool"));
  ui(R"({"t":"extCatalog"})");
  EXPECT_EQ(last_state()["installed"][0]["ready"], false);
  EXPECT_TRUE(toasts().empty());
}

TEST_F(ExtensionStore, UninstallRemovesFromTheProfileAndDeletesTheFolders) {
  install_folder("tool", "1.0");
  install_folder("never", "1.0");
  install_folder(".staging/tool", "2.0");
  start();
  // Changes the browser's record only; the fake profile still holds the extension, which is why it
  // counts two further down.
  state_->loaded_extensions.erase("never");
  ui(R"({"t":"extRemove","slug":"missing"})");
  EXPECT_TRUE(state_->busy_extensions.empty());
  // Stands for an install or removal still under way, during which extRemove for the slug is
  // ignored.
  state_->busy_extensions.insert("tool");
  ui(R"({"t":"extRemove","slug":"tool"})");
  EXPECT_EQ(profile().extensions().size(), 2u) << "a busy slug is not removed";
  state_->busy_extensions.clear();
  // Read before the removal, because that erases the entry and the id is needed afterwards to
  // search the profile.
  const std::string id = state_->loaded_extensions.at("tool");
  ui(R"({"t":"extRemove","slug":"tool"})");
  EXPECT_FALSE(fs::exists(extensions() + "/tool"));
  EXPECT_FALSE(fs::exists(extensions() + "/.staging/tool"));
  EXPECT_FALSE(state_->loaded_extensions.contains("tool"));
  EXPECT_TRUE(std::none_of(profile().extensions().begin(), profile().extensions().end(),
                           [&](const auto& e) { return e.id == id; }));
  ui(R"({"t":"extRemove","slug":"never"})");
  EXPECT_FALSE(fs::exists(extensions() + "/never")) << "never loaded: deleted at once";
  EXPECT_TRUE(state_->installed_extensions.empty());
  EXPECT_EQ(last_state()["installed"], nlohmann::json::array());
  EXPECT_TRUE(state_->busy_extensions.empty());
}

TEST_F(ExtensionStore, ARemovalTheProfileRefusesStillDeletes) {
  install_folder("tool", "1.0");
  start();
  // Makes the profile refuse the removal. The folder is deleted all the same and the slug is
  // freed, so a refusal cannot leave an extension that is stuck as busy.
  profile().extension_failure = "busy engine";
  ui(R"({"t":"extRemove","slug":"tool"})");
  EXPECT_FALSE(fs::exists(extensions() + "/tool"));
  EXPECT_TRUE(state_->busy_extensions.empty());
}

// Three extensions for three cases: "tool" is loaded and has a popup, "plain" is loaded without
// one, and "idle" has a popup but is not loaded.
class ExtensionPanel : public ExtensionStore {
 protected:
  void SetUp() override {
    install_folder("tool", "1.0", R"(,"action":{"default_popup":"/popup.html"})");
    install_folder("plain", "1.0");
    install_folder("idle", "1.0", R"(,"action":{"default_popup":"p.html"})");
    start();
    state_->loaded_extensions.erase("idle");
    // The ids exist only once the profile has loaded the extensions, so the base addresses are
    // built after start().
    tool_ = "chrome-extension://" + state_->loaded_extensions.at("tool") + "/";
    plain_ = "chrome-extension://" + state_->loaded_extensions.at("plain") + "/";
  }
  std::string tool_;
  std::string plain_;
};

TEST_F(ExtensionPanel, OpenShowsThePopupOrTheGivenPage) {
  ui(R"({"t":"overlay","mode":"drawer"})");
  ui(R"({"t":"extOpen","slug":"tool","top":120})");
  ASSERT_NE(panel(), nullptr);
  // The manifest says "/popup.html" and the base address ends in a slash; the two are joined with
  // a single one.
  EXPECT_EQ(panel()->options().initial_url, tool_ + "popup.html");
  EXPECT_TRUE(panel()->options().startup_script.has_value());
  EXPECT_EQ(state_->extension_panel_top, 120.0);
  EXPECT_EQ(last_state()["open"], "tool");
  // A given url takes the place of the popup, here while the panel is already open, provided it
  // lies within the same extension.
  ui(R"({"t":"extOpen","slug":"tool","url":")" + tool_ + R"(second.html","top":80})");
  EXPECT_EQ(panel()->options().initial_url, tool_ + "second.html");
  ui(R"({"t":"extClose"})");
  EXPECT_EQ(panel(), nullptr);
  EXPECT_EQ(last_state()["open"], nullptr);
}

TEST_F(ExtensionPanel, OpenDoesNothingWithoutAPageToShow) {
  // The last address begins with the right base but contains "..", so a matching prefix alone is
  // not enough to open a page. The panel stays closed throughout, so each case starts from the
  // same state.
  const std::string cases[] = {
      R"({"t":"extOpen","slug":"idle"})",    // installed, not loaded
      R"({"t":"extOpen","slug":"plain"})",   // no popup and no url
      R"({"t":"extOpen","slug":"tool","url":")" + plain_ + R"(x.html"})",  // another extension's page
      R"({"t":"extOpen","slug":"tool","url":"https://evil.test/"})",
      R"({"t":"extOpen","slug":"tool","url":")" + tool_ + R"(../x.html"})",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    ui(text);
    EXPECT_EQ(panel(), nullptr);
  }
}

TEST_F(ExtensionPanel, ABuildFailureShowsTheFailureToast) {
  // Set after SetUp(), because the browser needs a web view for its own page in order to start.
  browser_.platform.fail_all_web_views("no web view");
  ui(R"({"t":"extOpen","slug":"tool"})");
  EXPECT_EQ(panel(), nullptr);
  EXPECT_EQ(toasts(), std::vector<std::string>{"extensions.failed"});
}

TEST_F(ExtensionPanel, PagesInThePanelReachOnlyTheirThreeCommands) {
  ui(R"({"t":"extOpen","slug":"tool"})");
  auto* view = const_cast<platform::fake::FakeWebView*>(panel());
  // Messages to the page are scripts in its view, so an unchanged count shows that a command was
  // dropped.
  const std::size_t before = browser_.ui_view().scripts().size();
  // Each of the three messages breaks one rule: this command is not open to the panel, the second
  // comes from another extension's page, and the third is too long.
  view->fire_message(tool_ + "popup.html", R"({"t":"extOpen","slug":"plain"})");
  view->fire_message(plain_ + "x.html", R"({"t":"extPopoutClose"})");
  // The padding alone is 8192 characters, so the whole message is longer than that, although its
  // sender and command are accepted further down.
  view->fire_message(tool_ + "popup.html", R"({"t":"extPopoutClose","p":")" + std::string(8192, 'x') + "\"}");
  run();
  EXPECT_EQ(browser_.ui_view().scripts().size(), before) << "all three dropped";
  view->fire_message(tool_ + "popup.html", R"({"t":"extPopout","url":")" + tool_ + R"(other.html"})");
  view->fire_message(tool_ + "popup.html", R"({"t":"extPopoutClose"})");
  run();
  const auto& scripts = browser_.ui_view().scripts();
  ASSERT_EQ(scripts.size(), before + 2);
  // The panel's page sent only the url; the slug is added on the way, from the extension the panel
  // belongs to. The JSON library sorts the keys, hence slug, t, url.
  EXPECT_NE(scripts[before].find(R"("slug":"tool","t":"extPopout","url":")" + tool_ + "other.html"), std::string::npos);
  EXPECT_NE(scripts[before + 1].find(R"({"t":"extPopoutClose"})"), std::string::npos);
  const std::size_t tabs = state_->tabs.size();
  view->fire_message(tool_ + "popup.html", R"({"t":"extTab","url":"https://a.test/"})");
  // Dropped for its scheme: of the two extTab commands only the https one opens a tab, which also
  // becomes the active one.
  view->fire_message(tool_ + "popup.html", R"({"t":"extTab","url":"file:///etc/passwd"})");
  run();
  ASSERT_EQ(state_->tabs.size(), tabs + 1);
  EXPECT_EQ(state_->tabs[state_->active].url, "https://a.test/");
}

// Every panel message is read by the strict reader: at the size cap with the deepest nesting
// that fits it is dropped; nested as deep as the reader allows it still opens its tab.
TEST_F(ExtensionPanel, PanelMessagesAtTheCapAreReadWithTheDepthLimit) {
  ui(R"({"t":"extOpen","slug":"tool"})");
  auto* view = const_cast<platform::fake::FakeWebView*>(panel());
  const std::size_t tabs = state_->tabs.size();
  const std::string before = R"({"t":"extTab","url":"https://a.test/","v":)";
  const std::size_t n = (kMaxPanelMessageBytes - before.size() - 1) / 2;
  view->fire_message(tool_ + "popup.html", before + std::string(n, '[') + std::string(n, ']') + "}");
  run();
  EXPECT_EQ(state_->tabs.size(), tabs);
  const std::size_t limit = json::kMaxDepth - 1;
  view->fire_message(tool_ + "popup.html", before + std::string(limit, '[') + std::string(limit, ']') + "}");
  run();
  EXPECT_EQ(state_->tabs.size(), tabs + 1);
}

TEST_F(ExtensionPanel, NavigationStaysInTheExtensionAndWindowsBecomeTabs) {
  ui(R"({"t":"extOpen","slug":"tool"})");
  auto* view = const_cast<platform::fake::FakeWebView*>(panel());
  const std::size_t tabs = state_->tabs.size();
  // True lets the navigation go on. The three refused below lead to another site, a local file and
  // another extension.
  EXPECT_TRUE(view->fire_navigation_starting(tool_ + "next.html"));
  EXPECT_FALSE(view->fire_navigation_starting("https://b.test/"));
  EXPECT_FALSE(view->fire_navigation_starting("file:///etc/passwd"));
  EXPECT_FALSE(view->fire_navigation_starting(plain_ + "x.html"));
  view->fire_new_window("https://c.test/");
  view->fire_new_window("file:///tmp/x");
  run();
  // The two tabs come from the https addresses, one from a refused navigation and one from a new
  // window. The file addresses and the other extension's page open none.
  ASSERT_EQ(state_->tabs.size(), tabs + 2);
}

TEST_F(ExtensionPanel, UninstallClosesThePanelOfThatExtension) {
  ui(R"({"t":"extOpen","slug":"tool"})");
  ASSERT_NE(panel(), nullptr);
  // Removal has to clear both the view and the recorded slug, or the panel would go on showing an
  // extension whose files are deleted.
  ui(R"({"t":"extRemove","slug":"tool"})");
  EXPECT_EQ(panel(), nullptr);
  EXPECT_FALSE(state_->extension_panel_slug.has_value());
}

TEST_F(ExtensionPanel, PopoutCommandsOfTheUiPage) {
  const std::size_t before = browser_.ui_view().scripts().size();
  ui(R"({"t":"extPopoutClose"})");
  ui(R"({"t":"extPopout","url":"https://x.test/"})");
  EXPECT_EQ(browser_.ui_view().scripts().size(), before) << "no panel recorded, no known extension";
}

}  // namespace
}  // namespace kv::testing
