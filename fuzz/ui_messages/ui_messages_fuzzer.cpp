// Feeds arbitrary messages to a browser on the in-memory platform: the first byte picks a UI page
// message (handle_ui_message through the event handler) or a content page's message (the second
// byte picks the tab it claims to come from), the rest is the message text. What must hold for
// every input, besides what the sanitizers check: the tab strip stays consistent (unique ids,
// every tab with its web view, the active index inside the strip) and no message ends or hangs
// the browser but the ones that close it on purpose.
//
// Commands that start work outside the process (the search service, the update server, the
// extension catalog, other browsers' files, a relaunch) are left out and the extension workers
// start nothing, so the run never reaches the network or the user's files; the browser is made
// again every few thousand messages so the tab strip does not grow without end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/json/nlohmann_bridge.h"
#include "common/fuzz_check.h"
#include "main/app/app_startup.h"
#include "main/loop/event_loop.h"
#include "main/loop/user_event_handler.h"
#include "platform/fake/fake_platform.h"
#include "store/profile_file.h"

namespace {

using kv::fuzz::check;

constexpr int kMessagesPerBrowser = 2000;

struct Browser {
  std::string folder;
  kv::platform::fake::FakePlatform platform;
  std::unique_ptr<kv::EventLoop> loop;
  std::optional<kv::AppState> state;
  int messages = 0;

  Browser() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-fuzz-ui-XXXXXX").string();
    folder = ::mkdtemp(pattern.data()) ? pattern : std::string();
    platform.system().arguments = {"--profile=" + folder};
    // The profile files are not what this target reads; writing them at every change is slow.
    kv::set_profile_writes_enabled(false);
    loop = std::make_unique<kv::EventLoop>(platform);
  }

  kv::AppState& fresh_if_due() {
    if (!state || ++messages > kMessagesPerBrowser || state->exiting) {
      state.reset();
      auto made = kv::create_app(*loop, {"https://a.test/", "https://b.test/"});
      check(made.ok());
      state.emplace(std::move(made.value()));
      // The catalog fetch (at "ready") and the installs would ask the extension store.
      state->extension_workers.start_catalog_fetch = [](kv::EventProxy) {};
      state->extension_workers.start_install = [](kv::Entry, bool, kv::ExtensionsFolder, kv::EventProxy) {};
      messages = 0;
    }
    // Remote suggestions would ask the search service.
    state->settings.suggestions = false;
    return *state;
  }
};

bool leaves_the_process(std::string_view text) {
  static const std::set<std::string, std::less<>> kOutside = {
      "extCatalog", "extInstall", "import", "importSources", "restart",
      "siteInfo",   "updateCheck", "updateDownload", "updateInstall"};
  // Read as the dispatch reads it, so no text can pass this filter and still reach a command.
  const kv::Result<nlohmann::json> message = kv::json::parse_message(text);
  if (!message || !message->is_object()) return false;
  const auto t = message->find("t");
  return t != message->end() && t->is_string() && kOutside.contains(t->get<std::string>());
}

void check_tab_strip(const kv::AppState& state) {
  std::set<uint64_t> ids;
  for (const kv::Tab& tab : state.tabs) {
    check(tab.view != nullptr);
    check(ids.insert(tab.id).second);
  }
  check(state.tabs.empty() || state.active < state.tabs.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never destroyed: detached timer threads of closed tabs may still post when the run ends.
  static Browser& browser = *new Browser;
  static const bool cleanup = [] {
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(browser.folder, ignored);
    });
    return true;
  }();
  (void)cleanup;
  if (size < 2 || browser.folder.empty()) return 0;
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  if (leaves_the_process(text)) return 0;
  kv::AppState& state = browser.fresh_if_due();
  if (data[0] % 2 == 0) {
    kv::handle_user_event(state, kv::UiMessage{text});
  } else {
    const uint64_t id = state.tabs.empty() ? data[1] : state.tabs[data[1] % state.tabs.size()].id;
    kv::handle_user_event(state, kv::PageMessage{id, text});
  }
  browser.platform.pump();
  check_tab_strip(state);
  return 0;
}
