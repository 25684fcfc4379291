// Asks a top-level window to close the way a window manager's close button does: a
// WM_DELETE_WINDOW message. Under Xvfb there is no window manager to send it.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

namespace kv::e2e {

// Sends WM_DELETE_WINDOW to every window whose title ends with `title_end`; how many got it.
inline int request_window_close(const std::string& title_end) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  int sent = 0;
  Window root_return, parent_return, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent_return, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      XTextProperty name;
      if (!XGetWMName(display, children[i], &name) || !name.value) continue;
      const std::string title(reinterpret_cast<const char*>(name.value), name.nitems);
      XFree(name.value);
      if (title.size() < title_end.size() ||
          title.compare(title.size() - title_end.size(), title_end.size(), title_end) != 0) {
        continue;
      }
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = children[i];
      event.xclient.message_type = protocols;
      event.xclient.format = 32;
      event.xclient.data.l[0] = static_cast<long>(delete_window);
      event.xclient.data.l[1] = CurrentTime;
      XSendEvent(display, children[i], False, NoEventMask, &event);
      ++sent;
    }
    if (children) XFree(children);
  }
  XFlush(display);
  XCloseDisplay(display);
  return sent;
}

}  // namespace kv::e2e
