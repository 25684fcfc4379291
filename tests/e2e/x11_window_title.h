// Finds a process's top-level windows and reads their titles as the X server holds them, the
// way a window manager or task bar would show them.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <sys/types.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "x11_close.h"

namespace kv::e2e {

namespace x11_detail {

// The window's UTF-8 title (_NET_WM_NAME), else its legacy WM_NAME; empty when it has neither.
inline std::string window_title(Display* display, Window window) {
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  const Atom net_name = XInternAtom(display, "_NET_WM_NAME", False);
  for (const auto& [property, type] : {std::pair{net_name, utf8}, std::pair{Atom(XA_WM_NAME), Atom(XA_STRING)}}) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool read = XGetWindowProperty(display, window, property, 0, 4096, False, type, &actual, &format,
                                         &count, &after, &data) == Success &&
                      data && format == 8;
    std::string title = read ? std::string(reinterpret_cast<char*>(data), count) : std::string();
    if (data) XFree(data);
    if (read) return title;
  }
  return {};
}

}  // namespace x11_detail

struct TopLevelWindow {
  unsigned long id = 0;
  std::string title;
};

// Every top-level window of process `pid`, with its title.
inline std::vector<TopLevelWindow> top_level_windows(pid_t pid) {
  std::vector<TopLevelWindow> windows;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return windows;
  XSetErrorHandler(x11_detail::ignore_errors);
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  Window root_return, parent_return, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent_return, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      if (x11_detail::owned_by(display, children[i], pid_atom, pid)) {
        windows.push_back({children[i], x11_detail::window_title(display, children[i])});
      }
    }
    if (children) XFree(children);
  }
  XCloseDisplay(display);
  return windows;
}

inline std::vector<std::string> window_titles(pid_t pid) {
  std::vector<std::string> titles;
  for (const auto& window : top_level_windows(pid)) titles.push_back(window.title);
  return titles;
}

// Waits until a top-level window of `pid` carries `title`; the titles last seen (the wanted one
// among them when it came within `limit`).
inline std::vector<std::string> wait_for_window_title(pid_t pid, const std::string& title,
                                                      std::chrono::seconds limit) {
  const auto give_up = std::chrono::steady_clock::now() + limit;
  std::vector<std::string> titles;
  while (true) {
    titles = window_titles(pid);
    for (const auto& seen : titles) {
      if (seen == title) return titles;
    }
    if (std::chrono::steady_clock::now() >= give_up) return titles;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace kv::e2e
