// Driving the real browser as a user does: waiting for what it writes, giving its window the
// keyboard and pressing keys through the X server's test extension (xdotool), closing it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <thread>

#include "browser_process.h"
#include "local_http_server.h"
#include "x11_close.h"
#include "xdotool.h"

namespace kv::e2e {

inline std::optional<std::string> file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool poll_until(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

inline bool run_command(const std::string& command) { return std::system(command.c_str()) == 0; }

// The browser's visible window by its process, given the keyboard focus of the display (as a
// window manager does for a new window); with `click`, a click into the middle of the page below
// the bar, as a user gives a page the keyboard.
inline bool focus_window(pid_t pid, std::chrono::seconds limit, bool click = false) {
  const std::string find = "$(xdotool search --pid " + std::to_string(pid) + " --onlyvisible | head -1)";
  std::string command = "w=" + find + "; [ -n \"$w\" ] && xdotool windowfocus --sync $w";
  if (click) command += " mousemove --window $w 640 500 click 1";
  return poll_until([&] { return run_command("bash -c '" + command + "' >/dev/null 2>&1"); }, limit);
}

// Presses the xdotool key names in `keys` (separated by spaces) with `delay_ms` between them.
inline bool press(const std::string& keys, int delay_ms) {
  return run_command("xdotool key --delay " + std::to_string(delay_ms) + " " + keys);
}

// Closes the window as its close button would and waits for the process to end; none when no
// window of `browser` was found (a browser that relaunched itself has another process) or it did
// not end.
inline std::optional<int> close_browser(BrowserProcess& browser) {
  int sent = 0;
  for (int tries = 0; tries < 50 && (sent = request_window_close(browser.pid())) == 0; ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (sent == 0) return std::nullopt;
  return browser.wait(std::chrono::seconds(60));
}

// Why keys cannot be pressed here (no display, or no xdotool); nothing when they can.
inline std::optional<std::string> real_keys_missing() {
  if (!std::getenv("DISPLAY")) return "needs an X display (run under xvfb-run)";
  if (!run_command("command -v xdotool >/dev/null 2>&1")) return "needs xdotool";
  return std::nullopt;
}

// A test that drives the browser by real keys: skipped where keys cannot be pressed; its pages
// served on the loopback and a profile folder that exists.
class RealKeysTest : public ::testing::Test {
 protected:
  explicit RealKeysTest(std::map<std::string, std::pair<std::string, std::string>> pages)
      : server_(std::move(pages)) {}

  void SetUp() override {
    if (auto missing = real_keys_missing()) GTEST_SKIP() << *missing;
    ASSERT_NE(server_.port(), 0);
    std::filesystem::create_directories(profile_);
  }

  LocalHttpServer server_;
  TempFolder folder_;
  const std::string profile_ = folder_.path() + "/profile";
};

}  // namespace kv::e2e
