// The start-up baseline: one window, one web view, one local page (a file: or data: address
// given as the argument), and exit as soon as the page has loaded. It uses the same thin
// platform layer as the browser, so the difference to the browser's self-test is the
// browser's own start-up work.
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace {

constexpr const char* kDefaultPage = "data:text/html,<!doctype html><title>minimal</title><p>ready</p>";
constexpr auto kGiveUpAfter = std::chrono::seconds(60);

}  // namespace

int main(int argc, char** argv) {
  using namespace kv::platform;
  const std::string page = argc > 1 ? argv[1] : kDefaultPage;
  std::string data_dir = (std::filesystem::temp_directory_path() / "kv-minimal-XXXXXX").string();
  if (!mkdtemp(data_dir.data())) {
    std::fprintf(stderr, "bench_minimal_webview: no temporary folder\n");
    return 1;
  }

  std::unique_ptr<Platform> platform = make_gtk_platform(argc, argv);
  WindowOptions window_options;
  window_options.title = "minimal";
  window_options.width = 1024;
  window_options.height = 720;
  auto window = platform->create_window(window_options, {});
  auto context = platform->create_web_context({data_dir, "", false});
  if (!window.ok() || !context.ok()) return 1;

  bool loaded = false;
  bool success = false;
  WebViewOptions options;
  options.initial_url = page;
  options.visible = true;
  options.bounds = Rect{0, 0, 1024, 720};
  options.handlers.on_navigation_completed = [&](const std::string&, bool ok) {
    loaded = true;
    success = ok;
    platform->quit_loop();
  };
  auto view = platform->create_web_view(**window, **context, std::move(options));
  if (!view.ok()) return 1;

  // Gives up instead of hanging when the engine never finishes.
  std::atomic<bool> done{false};
  auto waker = platform->make_waker([&] {
    if (!loaded) platform->quit_loop();
  });
  std::thread watchdog([&] {
    const auto deadline = std::chrono::steady_clock::now() + kGiveUpAfter;
    while (!done && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!done) waker->wake();
  });
  platform->run_loop();
  done = true;
  watchdog.join();

  std::error_code ignored;
  std::filesystem::remove_all(data_dir, ignored);
  if (!loaded) {
    std::fprintf(stderr, "bench_minimal_webview: the page did not load in time\n");
    return 2;
  }
  return success ? 0 : 1;
}
