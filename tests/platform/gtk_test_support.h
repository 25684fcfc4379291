// Shared set-up of the tests that run the real engine: one platform per process, a window and
// a web-view environment in a fresh folder per test, and a pump that runs the real loop until
// a condition holds. The pump's time limit only keeps a broken test from hanging; no test
// asserts on time.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine_processes.h"
#include "platform/platform.h"

namespace kv::platform::testing {

inline Platform& gtk_platform() {
  static std::unique_ptr<Platform> platform = [] {
    static char name[] = "kv-gtk-test";
    static char* argv[] = {name, nullptr};
    return make_gtk_platform(1, argv);
  }();
  return *platform;
}

// Runs the loop until `done()` is true or the limit passes; returns `done()`. Not re-entrant:
// `done` must not pump itself. The waker's idle source can run after this call has returned, so
// its drain holds its own state and does nothing once disarmed.
inline bool pump_until(Platform& platform, const std::function<bool()>& done,
                       std::chrono::seconds limit = std::chrono::seconds(60)) {
  if (done()) return true;
  struct Pump {
    std::atomic<bool> armed{true};
    std::function<bool()> done;
    std::chrono::steady_clock::time_point deadline;
    Platform* platform = nullptr;
  };
  auto pump = std::make_shared<Pump>();
  pump->done = done;
  pump->deadline = std::chrono::steady_clock::now() + limit;
  pump->platform = &platform;
  auto waker = platform.make_waker([pump] {
    if (!pump->armed) return;
    if (pump->done() || std::chrono::steady_clock::now() > pump->deadline) {
      pump->armed = false;
      pump->platform->quit_loop();
    }
  });
  std::atomic<bool> stop{false};
  std::thread ticker([&] {
    while (!stop) {
      waker->wake();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  platform.run_loop();
  pump->armed = false;
  stop = true;
  ticker.join();
  return done();
}

// Clears every kind of website data of the context and waits for the engine's answer.
inline void settle_web_context(Platform& platform, WebContext& context) {
  auto cleared = std::make_shared<std::atomic<bool>>(false);
  context.clear_browsing_data([cleared](bool) { *cleared = true; });
  pump_until(platform, [cleared] { return cleared->load(); });
}

inline std::string make_temp_dir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kv-gtk-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  return pattern;
}

// Removes a test's data folder once the engine is done with it. The caller has destroyed every
// view and context first; the engine's processes then shut down, the network process writing
// its last records into the folder as it goes, and their exit needs the loop to run. The limit
// only keeps a stuck engine from hanging the test.
inline void remove_engine_folder(Platform& platform, const std::string& dir) {
  const std::vector<pid_t> engine = live_engine_children();
  if (!pump_until(platform, [&] { return all_exited(engine); }, std::chrono::seconds(30))) {
    std::fprintf(stderr, "the engine's processes are still running; %s may come back\n",
                 dir.c_str());
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
}

class GtkEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_ = &gtk_platform();
    dir_ = make_temp_dir();
    ASSERT_FALSE(dir_.empty());
    WindowOptions window_options;
    window_options.title = "engine test";
    window_options.width = 800;
    window_options.height = 600;
    auto window = platform_->create_window(window_options, {});
    ASSERT_TRUE(window.ok()) << window.error();
    window_ = std::move(*window);
    auto context = platform_->create_web_context({dir_ + "/WebView", "", true});
    ASSERT_TRUE(context.ok()) << context.error();
    context_ = std::move(*context);
  }

  void TearDown() override {
    views_.clear();
    context_.reset();
    window_.reset();
    remove_engine_folder(*platform_, dir_);
  }

  // A visible view over the whole window unless the options say otherwise.
  WebView& make_view(WebViewOptions options) {
    if (options.bounds == Rect{}) options.bounds = Rect{0, 0, 800, 600};
    options.visible = true;
    auto view = platform_->create_web_view(*window_, *context_, std::move(options));
    EXPECT_TRUE(view.ok()) << (view.ok() ? "" : view.error());
    views_.push_back(std::move(*view));
    return *views_.back();
  }

  bool pump_until(const std::function<bool()>& done) {
    return testing::pump_until(*platform_, done);
  }

  Platform* platform_ = nullptr;
  std::string dir_;
  std::unique_ptr<Window> window_;
  std::unique_ptr<WebContext> context_;
  std::vector<std::unique_ptr<WebView>> views_;
};

inline SchemeResponse html_page(std::string body) {
  return SchemeResponse{200, {{"content-type", "text/html; charset=utf-8"}}, std::move(body)};
}

inline SchemeResponse not_found() {
  return SchemeResponse{404, {{"content-type", "text/plain"}}, "Not found"};
}

}  // namespace kv::platform::testing
