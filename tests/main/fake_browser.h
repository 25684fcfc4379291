// A browser started on the in-memory platform with a temporary data folder: the small fixture
// the start-up, event, tab and layout tests share.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../support/temp_folder.h"

#include "main/app/app_startup.h"
#include "main/loop/event_loop.h"
#include "platform/fake/fake_platform.h"
#include "store/session.h"
#include "store/settings.h"

namespace kv::testing {


struct FakeBrowser {
  platform::fake::FakePlatform platform;
  TempFolder folder;
  std::unique_ptr<EventLoop> loop;
  std::optional<AppState> state;

  FakeBrowser() { platform.system().arguments = {"--profile=" + folder.path()}; }

  void add_args(std::vector<std::string> more) {
    for (auto& arg : more) platform.system().arguments.push_back(std::move(arg));
  }
  void write_settings(const Settings& settings) { save_settings_file(folder.path(), settings); }
  void write_session(std::vector<std::string> tabs, uint64_t active) {
    write_session_file(folder.path(), Session{std::move(tabs), active});
  }

  // create_app with these start-up addresses; the error text when it fails.
  std::optional<std::string> start(std::vector<std::string> urls = {}) {
    loop = std::make_unique<EventLoop>(platform);
    auto made = create_app(*loop, std::move(urls));
    if (!made.ok()) return made.error();
    state.emplace(std::move(made.value()));
    // No catalog fetch or package install leaves the process unless a test sets its own.
    state->extension_workers = {[](EventProxy) {}, [](Entry, bool, ExtensionsFolder, EventProxy) {}};
    return std::nullopt;
  }
  // Starts and fails the test when start-up fails.
  AppState& started(std::vector<std::string> urls = {}) {
    const auto error = start(std::move(urls));
    EXPECT_FALSE(error.has_value()) << *error;
    return *state;
  }

  platform::fake::FakeWebView& ui_view() const {
    return *static_cast<platform::fake::FakeWebView*>(state->ui_view.get());
  }
  platform::fake::FakeWebView& view(std::size_t tab) const {
    return *static_cast<platform::fake::FakeWebView*>(state->tabs.at(tab).view.get());
  }
  std::vector<std::string> tab_urls() const {
    std::vector<std::string> urls;
    for (const Tab& tab : state->tabs) urls.push_back(tab.url);
    return urls;
  }
  // The messages sent to the UI page so far (the scripts run in the UI web view).
  std::size_t ui_messages() const { return ui_view().scripts().size(); }
  // Marks the page ready, so that messages reach it.
  void make_ui_ready() { state->ui_ready = true; }
};

}  // namespace kv::testing
