// A harness for the internal pages in the real engine: one WebKitGTK view in a 1000 x 700
// window loads a page from the real internal pages server, every message the page posts is
// recorded, host messages go in through kv.recv as the host sends them, and script results
// come back as JSON for assertions on the DOM.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "../platform/gtk_test_support.h"
#include "main/pages/asset_server.h"
#include "main/app/locked_text.h"

namespace kv::pages_test {

using nlohmann::json;

inline constexpr int kWindowWidth = 1000;
inline constexpr int kWindowHeight = 700;

// The favicon service is pointed at a closed local port: the page policy refuses it, so no
// test ever reaches the network and every site icon falls back to its named icon.
inline constexpr const char* kOfflineFavicons = "window.KV_FAVICON_ORIGIN='http://127.0.0.1:9';";

// The tests run side by side on one display, where a window that maps under the pointer takes
// the keyboard from this one, and the engine blurs the focused field of the page (the omnibox
// then closes its box, the settings save a field). Run in a page, this keeps such a blur, one
// that comes while the document has lost the focus, from the page's listeners; a blur the test
// causes with blur() or by moving the focus inside the page still reaches them.
inline constexpr const char* kKeepWindowFocus = R"JS(
(() => {
  const blur = HTMLElement.prototype.blur;
  let blurring = false;
  HTMLElement.prototype.blur = function () {
    blurring = true;
    try { blur.call(this); } finally { blurring = false; }
  };
  window.addEventListener('blur', (e) => {
    if (e.target === window || e.relatedTarget !== null || blurring) return;
    if (!Document.prototype.hasFocus.call(document)) e.stopImmediatePropagation();
  }, true);
  return true;
})()
)JS";

// window.__textRun(node): how the node's text is shown, as [its first character lies inside the
// node's box (not cut away), its first character lies left of its last (it reads left to right),
// the box edge its text keeps to ("left", "right" or "" for neither)].
inline constexpr const char* kTextRunProbe = R"JS(window.__textRun = (node) => {
  const text = [...node.childNodes].find((n) => n.nodeType === Node.TEXT_NODE && n.length > 1);
  if (!text) throw new Error('no text in ' + node.className);
  const box = node.getBoundingClientRect();
  const range = document.createRange();
  const rectOf = (from, to) => { range.setStart(text, from); range.setEnd(text, to); return range.getBoundingClientRect(); };
  const first = rectOf(0, 1), last = rectOf(text.length - 1, text.length), all = rectOf(0, text.length);
  const side = Math.abs(all.right - box.right) < 1 ? 'right' : Math.abs(all.left - box.left) < 1 ? 'left' : '';
  return [first.left >= box.left - 1 && first.right <= box.right + 1, first.left < last.left, side];
}, true)JS";

class PageHarness : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_ = &platform::testing::gtk_platform();
    dir_ = platform::testing::make_temp_dir();
    ASSERT_FALSE(dir_.empty());
    platform::WindowOptions window_options;
    window_options.title = "page harness";
    window_options.width = window_width_;
    window_options.height = window_height_;
    auto window = platform_->create_window(window_options, {});
    ASSERT_TRUE(window.ok()) << window.error();
    window_ = std::move(*window);
    auto context = platform_->create_web_context({dir_ + "/WebView", "", true});
    ASSERT_TRUE(context.ok()) << context.error();
    context_ = std::move(*context);
  }

  void TearDown() override {
    view_.reset();
    context_.reset();
    window_.reset();
    platform::testing::remove_engine_folder(*platform_, dir_);
  }

  // Loads the page and waits for its first message.
  void open(const std::string& page = "chrome.html", const std::string& startup = "") {
    platform::WebViewOptions options;
    options.initial_url = "https://korvel.localhost/" + page;
    options.bounds = platform::Rect{0, 0, window_width_, window_height_};
    options.visible = true;
    options.message_world = platform::MessageWorld::Page;
    options.scheme_handler = make_ui_asset_handler(std::make_shared<LockedText>("{}"));
    options.startup_script = std::string(kOfflineFavicons) + startup;
    options.handlers.on_message = [this](const std::string&, const std::string& body) {
      posted_.push_back(body);
    };
    auto view = platform_->create_web_view(*window_, *context_, std::move(options));
    ASSERT_TRUE(view.ok()) << view.error();
    view_ = std::move(*view);
    ASSERT_TRUE(pump_until([&] { return !posted_.empty(); })) << "the page never posted";
  }

  // Runs the real loop until `done()` holds (or a generous limit passes, which only keeps a
  // broken test from hanging; nothing asserts on time).
  bool pump_until(const std::function<bool()>& done) {
    return platform::testing::pump_until(*platform_, done);
  }

  // Runs script in the page and returns its value (an expression or a function body's
  // return through an arrow wrapper is the caller's choice).
  json eval(const std::string& script) {
    std::optional<Result<std::string>> result;
    view_->run_script_json(script, [&](Result<std::string> r) { result = std::move(r); });
    EXPECT_TRUE(pump_until([&] { return result.has_value(); }));
    if (!result || !result->ok()) {
      ADD_FAILURE() << "script failed: " << (result ? result->error() : "no answer") << "\n"
                    << script;
      return nullptr;
    }
    return json::parse(result->value(), nullptr, false);
  }

  // Evaluates the script again, each time after a turn of the loop, until it gives the expected
  // value (for effects that follow a native event such as a resize); false if it never does.
  bool eval_until(const std::string& script, const json& expected, int attempts = 500) {
    for (int i = 0; i < attempts; ++i) {
      if (eval(script) == expected) return true;
    }
    return false;
  }

  // Delivers a host message exactly as the host does.
  void recv(const json& message) {
    eval("window.kv&&kv.recv(" + message.dump() + "), true");
  }

  // Everything the page has posted so far, in order: a marker the test posts itself comes
  // back after every message the page posted before it.
  std::vector<json> settle() {
    const std::string marker = "\"harness-marker-" + std::to_string(++markers_) + "\"";
    eval("window.ipc.postMessage(" + json(marker).dump() + "), true");
    EXPECT_TRUE(pump_until([&] { return !posted_.empty() && posted_.back() == marker; }));
    std::vector<json> out;
    for (size_t i = taken_; i < posted_.size(); ++i) {
      if (posted_[i].rfind("\"harness-marker-", 0) == 0) continue;
      out.push_back(json::parse(posted_[i], nullptr, false));
    }
    taken_ = posted_.size();
    return out;
  }

  // The window's size; a fixture may set another before SetUp.
  int window_width_ = kWindowWidth;
  int window_height_ = kWindowHeight;
  platform::Platform* platform_ = nullptr;
  std::string dir_;
  std::unique_ptr<platform::Window> window_;
  std::unique_ptr<platform::WebContext> context_;
  std::unique_ptr<platform::WebView> view_;
  std::vector<std::string> posted_;  // raw texts, as the host receives them
  size_t taken_ = 0;
  int markers_ = 0;
};

}  // namespace kv::pages_test
