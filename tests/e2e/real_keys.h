// Driving the real browser as a user does: waiting for what it writes, giving its window the
// keyboard and pressing keys through the X server's test extension (xdotool), closing it.
#pragma once

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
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

// Keys typed before the interface page has loaded are dropped (the content page can load first,
// even hidden): until `server` has seen `times` requests starting with `prefix`, the keys are
// typed once more, every 5 s, at most 12 times.
inline bool press_until_seen(LocalHttpServer& server, const std::string& keys, int delay_ms,
                             const std::string& prefix, std::size_t times) {
  for (int tries = 0; tries < 12; ++tries) {
    if (server.wait_for_count(prefix, times, std::chrono::seconds(5))) return true;
    if (!press(keys, delay_ms)) return false;
  }
  return false;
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

}  // namespace kv::e2e
