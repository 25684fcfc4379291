// Asks a process's top-level windows to close the way a window manager's close button does: a
// WM_DELETE_WINDOW message. Under Xvfb there is no window manager to send it.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <sys/types.h>

namespace kv::e2e {

namespace x11_detail {

// Other tests share the display: their windows may vanish while this one looks at them.
inline int ignore_errors(Display*, XErrorEvent*) { return 0; }

inline bool owned_by(Display* display, Window window, Atom pid_atom, pid_t pid) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const bool found = XGetWindowProperty(display, window, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format,
                                        &count, &after, &data) == Success &&
                     data && format == 32 && count == 1 &&
                     static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
  if (data) XFree(data);
  return found;
}

}  // namespace x11_detail

// Sends WM_DELETE_WINDOW to every top-level window of process `pid`; how many got it.
inline int request_window_close(pid_t pid) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  XSetErrorHandler(x11_detail::ignore_errors);
  const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
  const Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
  const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
  int sent = 0;
  Window root_return, parent_return, *children = nullptr;
  unsigned int count = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root_return, &parent_return, &children, &count)) {
    for (unsigned int i = 0; i < count; ++i) {
      if (!x11_detail::owned_by(display, children[i], pid_atom, pid)) continue;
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
  XSync(display, False);
  XCloseDisplay(display);
  return sent;
}

}  // namespace kv::e2e
