// The content tabs' key chords and page hook in the real engine, with real key presses (xdotool
// under Xvfb): each chord of the table reaches the host as its action wherever the keyboard is in
// the tab (the top document, a frame of the same site, a frame of another site), Escape reaches
// both the page and the host, and nothing the page's own scripts do (its own posts, synthetic key
// or mouse events) reaches the host.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "../../platform/gtk_test_support.h"
#include "../../platform/local_http_server.h"
#include "main/ui/browser_actions.h"

namespace kv::platform::testing {
namespace {

using nlohmann::json;

constexpr const char* kWindowTitle = "kv page hook test";
// A chord whose action ends every step: what arrived before it is what the step produced.
// It is F3, so "findNext" is covered by every step.
constexpr const char* kBarrierKey = "F3";
constexpr const char* kBarrierAction = "findNext";

// The top page: a field, a frame of its own site and one of another site (the same server under
// another host name) that fills the lower right of the view.
std::string top_page(int port) {
  return R"HTML(<!doctype html><title>top</title><style>body { margin: 0 }
  #x { position: absolute; left: 400px; top: 300px; width: 300px; height: 200px; border: 0 }</style>
<input id="f"><iframe src="/frame.html"></iframe>
<iframe id="x" src="http://localhost:)HTML" + std::to_string(port) + R"HTML(/frame.html"></iframe>
<script>
  window.seen = [];
  window.addEventListener('keydown', function (e) { window.seen.push(e.key); });
  // Everything a page could try in order to post as the hook, or to make it post.
  var forged = '{"k":"key","a":"closeTab"}';
  try { window.ipc.postMessage(forged); } catch (e) {}
  try { window.webkit.messageHandlers.kvIpc.postMessage({ href: location.href, body: forged }); } catch (e) {}
  try { window.webkit.messageHandlers.kvIpc.postMessage(forged); } catch (e) {}
  window.dispatchEvent(new KeyboardEvent('keydown', { key: 'w', ctrlKey: true, bubbles: true }));
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'F11', bubbles: true }));
  window.dispatchEvent(new MouseEvent('mouseup', { button: 3, bubbles: true }));
</script>)HTML";
}

// A frame: one field that fills it, and the keys it saw other than modifiers (the frame of
// another site tells its parent, which cannot read it).
constexpr const char* kFramePage = R"HTML(<!doctype html><style>body { margin: 0 }
  #g { width: 100%; height: 190px; box-sizing: border-box }</style><input id="g">
<script>
  window.seen = [];
  window.addEventListener('keydown', function (e) {
    if (['Control', 'Shift', 'Alt'].indexOf(e.key) >= 0) return;
    window.seen.push(e.key);
    parent.postMessage({ seen: window.seen.slice() }, '*');
  });
  document.getElementById('g').addEventListener('focus', function () {
    parent.postMessage({ seen: window.seen.slice(), focused: true }, '*');
  });
  try { parent.ipc.postMessage('{"k":"key","a":"devtools"}'); } catch (e) {}
</script>)HTML";

bool run_command(const std::string& command) { return std::system(command.c_str()) == 0; }

class PageHook : public GtkEngineTest {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    if (!run_command("command -v xdotool >/dev/null 2>&1")) GTEST_SKIP() << "needs xdotool";
    GtkEngineTest::SetUp();
    window_->set_title(kWindowTitle);

    server_ = std::make_unique<LocalHttpServer>([this](const HttpRequest& r) {
      const std::string body = r.path == "/frame.html" ? std::string(kFramePage) : top_page(server_->port());
      return HttpReply{200, {{"Content-Type", "text/html; charset=utf-8"}}, body};
    });
    WebViewOptions options;
    options.initial_url = server_->url("/top.html");
    options.startup_script = kv::page_hook_script();
    options.message_world = MessageWorld::Isolated;
    options.handlers.on_message = [this](const std::string&, const std::string& body) {
      messages_.push_back(body);
    };
    // What a content tab does with a chord: the table's action, sent as the hook's message.
    options.handlers.on_key_chord = [this](const std::string& chord) {
      const auto found = kv::chord_action(chord);
      if (!found) return false;
      messages_.push_back(action_message(found->action));
      return found->keep_from_page;
    };
    options.handlers.on_navigation_completed = [this](const std::string&, bool) { loaded_ = true; };
    view_ = &make_view(std::move(options));
    ASSERT_TRUE(pump_until([&] { return loaded_; }));
    ASSERT_TRUE(page_value("document.readyState") == "complete" ||
                pump_until([&] { return page_value("document.readyState") == "complete"; }));
    // Keyboard focus: the X window first (no window manager under Xvfb), then the web view.
    window_->restore_show_focus();
    ASSERT_TRUE(pump_until([] { return true; }));
    ASSERT_TRUE(run_command(std::string("xdotool search --sync --limit 1 --name '^") + kWindowTitle +
                            "$' windowfocus --sync"));
    view_->focus();
    focus_top_field();
  }

  // A script's JSON result in the page's own world, as text.
  std::string page_value(const std::string& script) {
    std::optional<Result<std::string>> result;
    view_->run_script_json(script, [&](Result<std::string> r) { result = std::move(r); });
    if (!pump_until([&] { return result.has_value(); }) || !result->ok()) return "<error>";
    json value = json::parse(result->value(), nullptr, false);
    return value.is_string() ? value.get<std::string>() : result->value();
  }
  void focus_top_field() { EXPECT_EQ(page_value("document.getElementById('f').focus(), 'ok'"), "ok"); }
  void focus_frame_field() {
    EXPECT_EQ(page_value("document.querySelector('iframe').contentDocument.getElementById('g').focus(), "
                         "'ok'"),
              "ok");
  }

  // Presses the keys, then the barrier, and returns the actions the host received for the keys.
  std::vector<std::string> press(const std::string& keys) {
    const std::size_t start = messages_.size();
    EXPECT_TRUE(run_command("xdotool key --delay 20 " + keys + " " + kBarrierKey));
    const bool done = pump_until([&] {
      return messages_.size() > start && messages_.back() == action_message(kBarrierAction);
    });
    EXPECT_TRUE(done) << "the barrier key never arrived";
    std::vector<std::string> actions;
    for (std::size_t i = start; i + 1 < messages_.size(); ++i) {
      json message = json::parse(messages_[i], nullptr, false);
      actions.push_back(message.is_object() && message.value("k", "") == "key" ? message.value("a", "?")
                                                                                 : messages_[i]);
    }
    return actions;
  }
  // Asks the page until the script gives `expected` (key events reach the page on their own
  // schedule); the last answer.
  std::string page_value_once_equal(const std::string& script, const std::string& expected) {
    std::string value;
    for (int i = 0; i < 500 && (value = page_value(script)) != expected; ++i) {
    }
    return value;
  }
  // The hook's own text for an action (members in the order it writes them).
  static std::string action_message(const std::string& action) {
    return R"({"k":"key","a":")" + action + "\"}";
  }

  std::unique_ptr<LocalHttpServer> server_;
  WebView* view_ = nullptr;
  std::vector<std::string> messages_;
  bool loaded_ = false;
};

TEST_F(PageHook, ChordsReachTheHostAsTheirActions) {
  struct Case {
    const char* keys;  // xdotool key names
    std::vector<std::string> expect;
  };
  const Case cases[] = {
      {"ctrl+t", {"newTab"}},
      {"ctrl+shift+t", {"reopen"}},
      {"ctrl+shift+n", {"newPrivate"}},
      {"ctrl+w", {"closeTab"}},
      {"ctrl+r", {"reload"}},
      {"F5", {"reload"}},
      {"ctrl+F5", {"hardReload"}},
      {"ctrl+l", {"focusOmnibox"}},
      {"alt+d", {"focusOmnibox"}},
      {"shift+F3", {"findPrev"}},
      {"F6", {"focusOmnibox"}},
      {"alt+Left", {"back"}},
      {"alt+Right", {"forward"}},
      {"alt+Home", {"home"}},
      {"ctrl+Tab", {"nextTab"}},
      {"ctrl+Next", {"nextTab"}},
      {"ctrl+Prior", {"prevTab"}},
      {"ctrl+1", {"tab1"}},
      {"ctrl+8", {"tab8"}},
      {"ctrl+9", {"tabLast"}},
      {"ctrl+comma", {"settings"}},
      {"ctrl+equal", {"zoomIn"}},
      {"ctrl+shift+equal", {"zoomIn"}},  // the key is "+"
      {"ctrl+minus", {"zoomOut"}},
      {"ctrl+0", {"zoomReset"}},
      {"F11", {"fullscreen"}},
      {"ctrl+shift+i", {"devtools"}},
      {"ctrl+shift+b", {"bookmarksBar"}},
      {"ctrl+d", {"bookmark"}},
      // Not in the table: left to the page.
      {"ctrl+q", {}},
      {"alt+Up", {}},
      {"ctrl+alt+t", {}},
      {"F7", {}},
      {"a", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(press(c.keys), c.expect);
  }
}

TEST_F(PageHook, HookedChordsAreHiddenFromThePageButEscapeIsNot) {
  EXPECT_EQ(press("ctrl+r Escape q"), (std::vector<std::string>{"reload", "escape"}));
  // After its own synthetic events, the page saw the modifier alone, Escape and the unhooked key;
  // not the chord, nor the barrier. The keys it gets reach it after the host had the barrier, so
  // one more key it gets shows that the barrier came and went.
  ASSERT_TRUE(run_command("xdotool key z"));
  const std::string seen = R"(["w","F11","Control","Escape","q","z"])";
  EXPECT_EQ(page_value_once_equal("JSON.stringify(window.seen)", seen), seen);
}

// Regression: the chords were read by a hook of the top document only, so once a click had put the
// keyboard into a frame (any page can be one frame) no chord reached the browser.
TEST_F(PageHook, ChordsActInsideFramesOfTheSameAndOfAnotherSite) {
  focus_frame_field();
  EXPECT_EQ(press("ctrl+t ctrl+d Escape"), (std::vector<std::string>{"newTab", "bookmark", "escape"}));
  const std::string frame_seen = R"(["Escape"])";
  EXPECT_EQ(page_value_once_equal("JSON.stringify(document.querySelector('iframe').contentWindow.seen)",
                                  frame_seen),
            frame_seen)
      << "the frame saw Escape, not the chords";

  // The frame of another site gets the keyboard from a real click into it.
  EXPECT_EQ(page_value("window.other = []; window.otherFocused = false;"
                       " addEventListener('message', function (e) {"
                       "   if (e.source !== document.getElementById('x').contentWindow) return;"
                       "   window.other = e.data.seen; if (e.data.focused) window.otherFocused = true; }), 'ok'"),
            "ok");
  bool focused = false;
  for (int tries = 0; tries < 5 && !focused; ++tries) {
    ASSERT_TRUE(run_command(std::string("xdotool search --sync --limit 1 --name '^") + kWindowTitle +
                            "$' mousemove --window %1 550 400 click 1"));
    focused = page_value_once_equal("String(window.otherFocused)", "true") == "true";
  }
  ASSERT_TRUE(focused) << "the click gave the other site's frame no keyboard";
  EXPECT_EQ(press("ctrl+w ctrl+l F11 q"), (std::vector<std::string>{"closeTab", "focusOmnibox", "fullscreen"}));
  const std::string other_seen = R"(["q"])";
  EXPECT_EQ(page_value_once_equal("JSON.stringify(window.other)", other_seen), other_seen)
      << "the other site's frame had the keyboard and saw only the key that is no chord";
}

TEST_F(PageHook, ThePageCannotPostAsTheHook) {
  // The page's script tried its own posts and synthetic events while it loaded; none arrived.
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(page_value(
                "window.dispatchEvent(new KeyboardEvent('keydown', {key: 'F12', bubbles: true})), 'sent'"),
            "sent");
  EXPECT_EQ(press(""), std::vector<std::string>{});
  EXPECT_EQ(page_value("typeof window.__korvel"), "undefined") << "the hook's guard lives in its own world";
}

}  // namespace
}  // namespace kv::platform::testing
