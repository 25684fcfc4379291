// The tab menu in the real window, opened by a real right click (xdotool): the tab's native
// tooltip never shows over the open menu, and tooltips come back once the menu has closed.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <thread>

#include "browser_process.h"
#include "real_keys.h"
#include "x11_window_title.h"

namespace kv::e2e {
namespace {

using std::chrono::seconds;

constexpr seconds kStartLimit{120};

const char* const kPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>A page title that the tab shows as its "
    "tooltip</title></head><body><script>fetch('/seen?a');</script></body></html>";

// Whether a window of `pid` that the X server shows is a tooltip.
bool tooltip_shown(pid_t pid) {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return false;
  const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
  const Atom tooltip = XInternAtom(display, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
  bool shown = false;
  for (const TopLevelWindow& window : top_level_windows(pid)) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window.id, &attributes) || attributes.map_state != IsViewable) continue;
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window.id, type, 0, 16, False, XA_ATOM, &actual, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
      const auto* atoms = reinterpret_cast<const Atom*>(data);
      for (unsigned long i = 0; i < count; ++i) shown = shown || atoms[i] == tooltip;
    }
    if (data) XFree(data);
  }
  XCloseDisplay(display);
  return shown;
}

// Whether a tooltip of `pid` shows at any time within `span`.
bool tooltip_within(pid_t pid, std::chrono::milliseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < until) {
    if (tooltip_shown(pid)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// The pointer moves to (x, y) of the browser's window; `then` is more of xdotool's chain in the
// same command (a click pressed with no pause after the move).
bool pointer(pid_t pid, int x, int y, const std::string& then = "") {
  return run_command("bash -c 'w=$(xdotool search --pid " + std::to_string(pid) +
                     " --onlyvisible | head -1); [ -n \"$w\" ] && xdotool mousemove --window $w " +
                     std::to_string(x) + " " + std::to_string(y) + " " + then + "' >/dev/null 2>&1");
}

class TabMenuE2e : public RealKeysTest {
 protected:
  TabMenuE2e() : RealKeysTest({{"/a.html", {"text/html; charset=utf-8", kPage}}}) {}
};

// Regression: a right click pressed as the pointer reached the tab opened the menu and, half a
// second later, the tab's tooltip over its first items, for as long as the pointer stayed.
TEST_F(TabMenuE2e, NoTooltipOverTheOpenMenuAndTooltipsComeBackAfterIt) {
  std::ofstream(profile_ + "/settings.json", std::ios::binary) << "{\"onboarded\": true}";
  BrowserProcess browser({"--profile", profile_, server_.url("/a.html")});
  ASSERT_TRUE(browser.started());
  ASSERT_TRUE(server_.wait_for_count("/seen?a", 1, kStartLimit)) << browser.stderr_text();
  ASSERT_TRUE(focus_window(browser.pid(), kStartLimit));
  // The first tab lies at the start of the strip, 40 px high, from 10 px in.
  ASSERT_TRUE(pointer(browser.pid(), 150, 20, "click 3"));
  EXPECT_FALSE(tooltip_within(browser.pid(), std::chrono::milliseconds(2500)))
      << "a tooltip showed over the tab menu";

  // A press beside the menu closes it; the pointer back on the tab shows its tooltip again.
  ASSERT_TRUE(pointer(browser.pid(), 640, 500, "click 1"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(pointer(browser.pid(), 140, 18));
  ASSERT_TRUE(pointer(browser.pid(), 150, 22));
  EXPECT_TRUE(tooltip_within(browser.pid(), std::chrono::milliseconds(5000)))
      << "no tooltip on the tab after the menu closed";
  EXPECT_EQ(close_browser(browser), std::optional<int>(0)) << browser.stderr_text();
}

}  // namespace
}  // namespace kv::e2e
