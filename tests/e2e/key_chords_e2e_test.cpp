// Key chords typed into the real window (xdotool) act wherever the keyboard is: in a content tab
// through its page hook, in the UI page through its own key handler. What they did shows in the
// window title (each test page puts its name and its viewport size there), in the pages the test
// server sees loading, in the full-screen request the window sends, and in the files the closed
// browser leaves: session.json, settings.json and bookmarks.json.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "browser_process.h"
#include "local_http_server.h"
#include "real_keys.h"
#include "store/session.h"
#include "store/settings.h"
#include "store/store.h"
#include "x11_close.h"

namespace kv::e2e {
namespace {

using std::chrono::seconds;

constexpr seconds kStartLimit{120};
constexpr seconds kStepLimit{20};

// A test page: reports its load and its losing the keyboard to the server, and keeps its name and
// viewport size in its title ("a 1280x732"), so zoom, bars and full screen show in the window title.
std::string page(const std::string& name) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + name +
         "</title></head><body><script>\n"
         "addEventListener('load', function () { fetch('/seen?p=" + name + "&'); });\n"
         "addEventListener('blur', function () { fetch('/blur?p=" + name + "&'); });\n"
         "setInterval(function () {\n"
         "  var t = '" + name + " ' + innerWidth + 'x' + innerHeight;\n"
         "  if (document.title !== t) document.title = t;\n"
         "}, 20);\n"
         "</script></body></html>";
}

void write_file(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::optional<Session> saved_session(const std::string& folder) {
  const auto text = file_text(folder + "/session.json");
  if (!text) return std::nullopt;
  auto session = read_session_json(*text);
  if (!session.ok()) return std::nullopt;
  return *session;
}

std::optional<bool> saved_bookmarks_bar(const std::string& folder) {
  const auto text = file_text(folder + "/settings.json");
  if (!text) return std::nullopt;
  auto settings = read_settings_json(*text);
  if (!settings.ok()) return std::nullopt;
  return settings->bookmarks_bar;
}

std::vector<std::string> saved_bookmark_urls(const std::string& folder) {
  std::vector<std::string> urls;
  const auto text = file_text(folder + "/bookmarks.json");
  if (!text) return urls;
  auto bookmarks = read_bookmarks_json(*text);
  if (!bookmarks.ok()) return urls;
  for (const Bookmark& bookmark : *bookmarks) urls.push_back(bookmark.url);
  return urls;
}

// Polls `done` every 20 ms until it holds or `limit` passed; whether it held.
// What the window title says about the active tab: the test page's name and viewport size. A
// title without a size (the new-tab page: "Korvel Browser") gives an empty name.
struct PageView {
  std::string name;
  int width = 0;
  int height = 0;
};

PageView page_view_of(const std::string& window_title) {
  static const std::string kSuffix = " \u00B7 Korvel Browser";
  PageView view;
  if (window_title.size() <= kSuffix.size() ||
      window_title.compare(window_title.size() - kSuffix.size(), kSuffix.size(), kSuffix) != 0) {
    return view;
  }
  const std::string text = window_title.substr(0, window_title.size() - kSuffix.size());
  char name[64] = {};
  int width = 0, height = 0;
  char rest = 0;
  if (std::sscanf(text.c_str(), "%63s %dx%d%c", name, &width, &height, &rest) == 3) view = {name, width, height};
  return view;
}

std::string describe(const PageView& view) {
  return view.name.empty() ? "(no test page)"
                           : view.name + " " + std::to_string(view.width) + "x" + std::to_string(view.height);
}

// The browser's main window as the X server holds it, on a connection of the test's own that also
// watches the requests clients send to the root window (where full screen is asked for).
class BrowserWindow {
 public:
  explicit BrowserWindow(pid_t pid) : display_(XOpenDisplay(nullptr)) {
    if (!display_) return;
    XSetErrorHandler(x11_detail::ignore_errors);
    net_name_ = XInternAtom(display_, "_NET_WM_NAME", False);
    utf8_ = XInternAtom(display_, "UTF8_STRING", False);
    wm_state_ = XInternAtom(display_, "_NET_WM_STATE", False);
    fullscreen_ = XInternAtom(display_, "_NET_WM_STATE_FULLSCREEN", False);
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureNotifyMask);
    poll_until([&] { return (window_ = find(pid)) != None; }, kStartLimit);
  }
  ~BrowserWindow() {
    if (display_) XCloseDisplay(display_);
  }
  BrowserWindow(const BrowserWindow&) = delete;
  BrowserWindow& operator=(const BrowserWindow&) = delete;

  bool found() const { return window_ != None; }

  std::string title() {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    if (XGetWindowProperty(display_, window_, net_name_, 0, 4096, False, utf8_, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 8) {
      text.assign(reinterpret_cast<char*>(data), count);
    }
    if (data) XFree(data);
    return text;
  }

  // Waits until the active tab's view satisfies `wanted`; the view last seen.
  PageView wait_view(const std::function<bool(const PageView&)>& wanted) {
    PageView view;
    poll_until([&] { return wanted(view = page_view_of(title())); }, kStepLimit);
    return view;
  }
  PageView wait_page(const std::string& name) {
    return wait_view([&](const PageView& v) { return v.name == name; });
  }

  // The keyboard to this window (no window manager hands it over), then a click into the middle
  // of the page below the bar, as a user gives a page the keyboard.
  bool focus_page() {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display_, window_, &attributes)) return false;
    const std::string id = std::to_string(window_);
    return run_command("xdotool windowfocus --sync " + id + " mousemove --window " + id + " " +
                       std::to_string(attributes.width / 2) + " " + std::to_string(attributes.height / 2) +
                       " click 1");
  }

  bool press(const std::string& keys) { return run_command("xdotool key --delay 30 " + keys); }

  // The keyboard to this window only, as a window manager gives it to a window that opens.
  bool focus_window() { return run_command("xdotool windowfocus --sync " + std::to_string(window_)); }

  // The next full-screen request (true: enter, false: leave) this window sent to the root window,
  // or none within `limit`.
  std::optional<bool> next_fullscreen_request(seconds limit) {
    std::optional<bool> request;
    poll_until([&] {
      while (!request && XPending(display_) > 0) {
        XEvent event;
        XNextEvent(display_, &event);
        const XClientMessageEvent& message = event.xclient;
        if (event.type == ClientMessage && message.window == window_ && message.message_type == wm_state_ &&
            message.format == 32 && static_cast<Atom>(message.data.l[1]) == fullscreen_) {
          request = message.data.l[0] == 1;
        }
      }
      return request.has_value();
    }, limit);
    return request;
  }

 private:
  // The viewable top-level window of `pid` (GTK also keeps an unmapped leader window).
  Window find(pid_t pid) {
    const Atom pid_atom = XInternAtom(display_, "_NET_WM_PID", False);
    Window root_return, parent_return, *children = nullptr, found = None;
    unsigned int count = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent_return, &children, &count)) {
      for (unsigned int i = 0; i < count && found == None; ++i) {
        XWindowAttributes attributes{};
        if (x11_detail::owned_by(display_, children[i], pid_atom, pid) &&
            XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable) {
          found = children[i];
        }
      }
      if (children) XFree(children);
    }
    return found;
  }

  Display* display_;
  Window window_ = None;
  Atom net_name_ = None, utf8_ = None, wm_state_ = None, fullscreen_ = None;
};

// The zoomed viewport is the window's one divided by the zoom factor (rounding aside).
bool zoomed_by(const PageView& view, const PageView& base, double factor) {
  return view.name == base.name && std::abs(view.width * factor - base.width) <= 2 &&
         std::abs(view.height * factor - base.height) <= 2;
}

bool same_size(const PageView& view, const PageView& base) {
  return view.name == base.name && view.width == base.width && view.height == base.height;
}

class KeyChordsE2e : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto missing = real_keys_missing()) GTEST_SKIP() << *missing;
    ASSERT_NE(server_.port(), 0);
  }

  // A profile that has seen the onboarding (it would cover the window), with `more` settings.
  void write_settings(const std::string& more) {
    write_file(profile_ + "/settings.json", "{\"onboarded\": true" + more + "}");
  }

  LocalHttpServer server_{{{"/a.html", {"text/html; charset=utf-8", page("a")}},
                           {"/b.html", {"text/html; charset=utf-8", page("b")}},
                           {"/home.html", {"text/html; charset=utf-8", page("home")}}}};
  TempFolder folder_;
  const std::string profile_ = folder_.path() + "/profile";
};

// With the keyboard in a content tab, its page hook carries every chord to the browser.
TEST_F(KeyChordsE2e, InAContentTab) {
  const std::string a = server_.url("/a.html");
  const std::string home = server_.url("/home.html");
  write_settings(", \"homepage\": \"" + home + "\"");
  BrowserProcess browser({"--profile", profile_, a});
  ASSERT_TRUE(browser.started());
  ASSERT_TRUE(server_.wait_for_count("/seen?p=a&", 1, kStartLimit)) << browser.stderr_text();
  BrowserWindow window(browser.pid());
  ASSERT_TRUE(window.found());
  ASSERT_EQ(window.wait_page("a").name, "a") << window.title();
  ASSERT_TRUE(window.focus_page());

  // New tab: the home page opens in front; closing it brings back the first tab; reopening
  // loads the closed page again.
  ASSERT_TRUE(window.press("ctrl+t"));
  EXPECT_TRUE(server_.wait_for_count("/seen?p=home&", 1, kStepLimit)) << "ctrl+t opened no home page";
  const PageView base = window.wait_page("home");
  ASSERT_EQ(base.name, "home") << window.title();
  ASSERT_TRUE(window.press("ctrl+w"));
  ASSERT_EQ(window.wait_page("a").name, "a") << "ctrl+w: " << window.title();
  ASSERT_TRUE(window.press("ctrl+shift+t"));
  EXPECT_TRUE(server_.wait_for_count("/seen?p=home&", 2, kStepLimit)) << "ctrl+shift+t reopened nothing";
  ASSERT_EQ(window.wait_page("home").name, "home") << "ctrl+shift+t: " << window.title();

  // Zoom by the steps next to 1: in to 1.1, out to 1 and 0.9, and back to the default.
  struct Zoom {
    const char* keys;
    double factor;
  };
  for (const Zoom& z : {Zoom{"ctrl+equal", 1.1}, Zoom{"ctrl+minus", 1.0}, Zoom{"ctrl+minus", 0.9},
                        Zoom{"ctrl+0", 1.0}}) {
    SCOPED_TRACE(z.keys);
    ASSERT_TRUE(window.press(z.keys));
    const PageView seen = window.wait_view([&](const PageView& v) { return zoomed_by(v, base, z.factor); });
    EXPECT_TRUE(zoomed_by(seen, base, z.factor)) << describe(seen) << " against " << describe(base);
  }

  // Bookmark the page, so that the bookmarks bar has something to show: the page gets shorter;
  // ctrl+shift+b hides the bar (the page regains its height) and shows it again.
  ASSERT_TRUE(window.press("ctrl+d"));
  const PageView with_bar =
      window.wait_view([&](const PageView& v) { return v.name == "home" && v.height < base.height; });
  EXPECT_LT(with_bar.height, base.height) << "ctrl+d: " << describe(with_bar);
  EXPECT_EQ(saved_bookmark_urls(profile_), std::vector<std::string>{home});
  ASSERT_TRUE(window.press("ctrl+shift+b"));
  EXPECT_TRUE(poll_until([&] { return saved_bookmarks_bar(profile_) == false; }, kStepLimit));
  PageView seen = window.wait_view([&](const PageView& v) { return same_size(v, base); });
  EXPECT_TRUE(same_size(seen, base)) << "bar hidden: " << describe(seen);
  ASSERT_TRUE(window.press("ctrl+shift+b"));
  EXPECT_TRUE(poll_until([&] { return saved_bookmarks_bar(profile_) == true; }, kStepLimit));
  seen = window.wait_view([&](const PageView& v) { return same_size(v, with_bar); });
  EXPECT_TRUE(same_size(seen, with_bar)) << "bar shown: " << describe(seen);

  // Full screen: the window asks for it, and the page takes the whole window (no bar); F11 again
  // asks to leave and the bar comes back.
  ASSERT_TRUE(window.press("F11"));
  ASSERT_EQ(window.next_fullscreen_request(kStepLimit), std::optional<bool>(true));
  seen = window.wait_view([&](const PageView& v) { return v.name == "home" && v.height > base.height; });
  EXPECT_GT(seen.height, base.height) << "full screen: " << describe(seen);
  ASSERT_TRUE(window.press("F11"));
  ASSERT_EQ(window.next_fullscreen_request(kStepLimit), std::optional<bool>(false));
  seen = window.wait_view([&](const PageView& v) { return same_size(v, with_bar); });
  EXPECT_TRUE(same_size(seen, with_bar)) << "windowed again: " << describe(seen);

  EXPECT_EQ(close_browser(browser), std::optional<int>(0)) << browser.stderr_text();
  EXPECT_EQ(saved_session(profile_), (Session{{a, home}, 1}));
  EXPECT_EQ(saved_bookmarks_bar(profile_), std::optional<bool>(true));
}

// With the keyboard in the UI page (ctrl+l puts it in the address field), the page's own key
// handler sends the chords; with the default home page a new tab shows the new-tab page and keeps
// the keyboard there.
TEST_F(KeyChordsE2e, InTheUiPage) {
  const std::string a = server_.url("/a.html");
  const std::string b = server_.url("/b.html");
  write_settings("");
  BrowserProcess browser({"--profile", profile_, a, b});
  ASSERT_TRUE(browser.started());
  ASSERT_TRUE(server_.wait_for_count("/seen?p=b&", 1, kStartLimit)) << browser.stderr_text();
  BrowserWindow window(browser.pid());
  ASSERT_TRUE(window.found());
  const PageView base = window.wait_page("b");
  ASSERT_EQ(base.name, "b") << window.title();
  ASSERT_TRUE(window.focus_page());

  // Each ctrl+l takes the keyboard from the page: the page reports its blur.
  std::size_t blurs_of_b = 0;
  const auto to_address_field = [&](const std::string& from, std::size_t& blurs) {
    return window.press("ctrl+l") && server_.wait_for_count("/blur?p=" + from + "&", ++blurs, kStepLimit);
  };
  ASSERT_TRUE(to_address_field("b", blurs_of_b)) << "ctrl+l in b";

  ASSERT_TRUE(window.press("ctrl+equal"));
  PageView seen = window.wait_view([&](const PageView& v) { return zoomed_by(v, base, 1.1); });
  EXPECT_TRUE(zoomed_by(seen, base, 1.1)) << "ctrl+equal: " << describe(seen);
  ASSERT_TRUE(window.press("ctrl+0"));
  seen = window.wait_view([&](const PageView& v) { return same_size(v, base); });
  EXPECT_TRUE(same_size(seen, base)) << "ctrl+0: " << describe(seen);

  // No bookmarks: the bar keeps its height, the setting alone changes.
  ASSERT_TRUE(window.press("ctrl+shift+b"));
  EXPECT_TRUE(poll_until([&] { return saved_bookmarks_bar(profile_) == false; }, kStepLimit));

  // Full screen hides the UI page's bar, so the keyboard moves to the page: the second F11
  // reaches the browser through the page hook.
  ASSERT_TRUE(window.press("F11"));
  ASSERT_EQ(window.next_fullscreen_request(kStepLimit), std::optional<bool>(true));
  seen = window.wait_view([&](const PageView& v) { return v.name == "b" && v.height > base.height; });
  EXPECT_GT(seen.height, base.height) << "full screen: " << describe(seen);
  ASSERT_TRUE(window.press("F11"));
  ASSERT_EQ(window.next_fullscreen_request(kStepLimit), std::optional<bool>(false)) << "F11 after full screen";
  seen = window.wait_view([&](const PageView& v) { return same_size(v, base); });
  EXPECT_TRUE(same_size(seen, base)) << "windowed again: " << describe(seen);

  // Close b from the address field (the keyboard goes to a), reopen it from there.
  ASSERT_TRUE(to_address_field("b", blurs_of_b)) << "ctrl+l in b after full screen";
  ASSERT_TRUE(window.press("ctrl+w"));
  ASSERT_EQ(window.wait_page("a").name, "a") << "ctrl+w: " << window.title();
  std::size_t blurs_of_a = 0;
  ASSERT_TRUE(to_address_field("a", blurs_of_a)) << "ctrl+l in a";
  ASSERT_TRUE(window.press("ctrl+shift+t"));
  EXPECT_TRUE(server_.wait_for_count("/seen?p=b&", 2, kStepLimit)) << "ctrl+shift+t reopened nothing";
  ASSERT_EQ(window.wait_page("b").name, "b") << "ctrl+shift+t: " << window.title();

  // A new tab shows the new-tab page (the window has the product name alone) with the keyboard
  // in the address field, where ctrl+w closes it again.
  ASSERT_TRUE(to_address_field("b", blurs_of_b)) << "ctrl+l in the reopened b";
  ASSERT_TRUE(window.press("ctrl+t"));
  ASSERT_TRUE(poll_until([&] { return window.title() == "Korvel Browser"; }, kStepLimit)) << window.title();
  ASSERT_TRUE(window.press("ctrl+w"));
  EXPECT_EQ(window.wait_page("b").name, "b") << "ctrl+w on the new-tab page: " << window.title();

  EXPECT_EQ(close_browser(browser), std::optional<int>(0)) << browser.stderr_text();
  EXPECT_EQ(saved_session(profile_), (Session{{a, b}, 1}));
  EXPECT_EQ(saved_bookmarks_bar(profile_), std::optional<bool>(false));
}

// Regression: with a page as the first tab (a home page, a restored session) no chord worked until
// the user clicked into the page; the keyboard now lands in the page from the start.
TEST_F(KeyChordsE2e, WorkFromTheFirstMomentWithoutAClick) {
  const std::string a = server_.url("/a.html");
  const std::string home = server_.url("/home.html");
  struct Case {
    const char* why;
    bool restore;
    const char* page;
  } cases[] = {{"home page", false, "home"}, {"restored session", true, "a"}};
  std::size_t homes_seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string profile = profile_ + "-" + c.page;
    write_file(profile + "/settings.json", "{\"onboarded\": true, \"homepage\": \"" + home + "\"}");
    if (c.restore) write_session_file(profile, Session{{a}, 0});
    BrowserProcess browser({"--profile", profile});
    ASSERT_TRUE(browser.started());
    ASSERT_TRUE(server_.wait_for_count(std::string("/seen?p=") + c.page + "&", c.restore ? 1 : ++homes_seen,
                                       kStartLimit))
        << browser.stderr_text();
    BrowserWindow window(browser.pid());
    ASSERT_TRUE(window.found());
    ASSERT_EQ(window.wait_page(c.page).name, c.page) << window.title();
    ASSERT_TRUE(window.focus_window());

    // ctrl+shift+b: the bookmarks bar setting is saved off; ctrl+t opens the home page in front.
    ASSERT_TRUE(window.press("ctrl+shift+b"));
    EXPECT_TRUE(poll_until([&] { return saved_bookmarks_bar(profile) == false; }, kStepLimit))
        << "ctrl+shift+b did nothing";
    ASSERT_TRUE(window.press("ctrl+t"));
    EXPECT_TRUE(server_.wait_for_count("/seen?p=home&", ++homes_seen, kStepLimit)) << "ctrl+t opened nothing";
    EXPECT_EQ(close_browser(browser), std::optional<int>(0)) << browser.stderr_text();
  }
}

// Regression: on a page that is one frame, once a click had put the keyboard into the frame, no
// chord reached the browser (the page hook ran in the top document only). Here the frame is of
// another site and fills the page.
TEST_F(KeyChordsE2e, InsideAFrameOfAnotherSite) {
  LocalHttpServer inner({{"/inner.html", {"text/html; charset=utf-8", R"(<!doctype html>
<style>body { margin: 0 } input { width: 100vw; height: 100vh; border: 0 }</style><input id="g">
<script>document.getElementById('g').addEventListener('mousedown', function () { fetch('/click?'); });</script>)"}}});
  ASSERT_NE(inner.port(), 0);
  const std::string frame = "http://localhost:" + std::to_string(inner.port()) + "/inner.html";
  LocalHttpServer outer({{"/framed.html", {"text/html; charset=utf-8", page("framed") +
      "<style>body { margin: 0 } iframe { position: fixed; inset: 0; width: 100%; height: 100%; border: 0 }"
      "</style><iframe src=\"" + frame + "\"></iframe>"}}});
  ASSERT_NE(outer.port(), 0);
  const std::string framed = outer.url("/framed.html");
  const std::string b = server_.url("/b.html");
  const std::string home = server_.url("/home.html");
  write_settings(", \"homepage\": \"" + home + "\"");
  BrowserProcess browser({"--profile", profile_, framed});
  ASSERT_TRUE(browser.started());
  ASSERT_TRUE(outer.wait_for_count("/seen?p=framed&", 1, kStartLimit)) << browser.stderr_text();
  BrowserWindow window(browser.pid());
  ASSERT_TRUE(window.found());
  ASSERT_EQ(window.wait_page("framed").name, "framed") << window.title();
  // A click into the frame (the frame sees it) gives it the keyboard.
  std::size_t clicked = 0;
  const auto click_into_frame = [&] {
    for (int tries = 0; tries < 5; ++tries) {
      if (!window.focus_page()) return false;
      if (inner.wait_for_count("/click?", clicked + 1, seconds(4))) {
        clicked = inner.count("/click?");
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(click_into_frame()) << "the frame never had the keyboard";

  ASSERT_TRUE(window.press("ctrl+t"));
  EXPECT_TRUE(server_.wait_for_count("/seen?p=home&", 1, kStepLimit)) << "ctrl+t opened no home page";
  ASSERT_EQ(window.wait_page("home").name, "home") << window.title();
  ASSERT_TRUE(window.press("ctrl+w"));
  ASSERT_EQ(window.wait_page("framed").name, "framed") << "ctrl+w: " << window.title();

  ASSERT_TRUE(click_into_frame());
  ASSERT_TRUE(window.press("ctrl+d"));
  EXPECT_TRUE(poll_until([&] { return saved_bookmark_urls(profile_) == std::vector<std::string>{framed}; },
                         kStepLimit))
      << "ctrl+d bookmarked nothing";
  ASSERT_TRUE(click_into_frame());
  ASSERT_TRUE(window.press("F11"));
  EXPECT_EQ(window.next_fullscreen_request(kStepLimit), std::optional<bool>(true)) << "F11 in the frame";
  ASSERT_TRUE(click_into_frame());
  ASSERT_TRUE(window.press("F11"));
  EXPECT_EQ(window.next_fullscreen_request(kStepLimit), std::optional<bool>(false)) << "F11 again";

  // ctrl+l puts the keyboard into the address field: an address typed there opens.
  ASSERT_TRUE(click_into_frame());
  ASSERT_TRUE(window.press("ctrl+l"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  ASSERT_TRUE(run_command("xdotool type --delay 20 '" + b + "'"));
  ASSERT_TRUE(window.press("Return"));
  EXPECT_TRUE(server_.wait_for_count("/seen?p=b&", 1, kStepLimit)) << "ctrl+l gave the address field no keyboard";
  ASSERT_EQ(window.wait_page("b").name, "b") << window.title();

  EXPECT_EQ(close_browser(browser), std::optional<int>(0)) << browser.stderr_text();
  EXPECT_EQ(saved_session(profile_), (Session{{b}, 0}));
}

}  // namespace
}  // namespace kv::e2e
