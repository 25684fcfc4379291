// One web view (the UI page, a content tab or the extension side panel), a child of the main
// window. Lives on the event-loop thread; every callback runs there too.
//
// Addresses: the internal origin is "https://korvel.localhost" everywhere in this interface.
// A backend that cannot serve that origin itself translates at its own boundary, in both
// directions, so callers never see its private scheme.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "platform/types.h"

namespace kv::platform {

// Which script world gets the message port `window.ipc.postMessage(text)`.
enum class MessageWorld {
  // The page's own world: every frame of the page can post (the UI page, whose frames are all
  // internal). The sender address is the posting document's address.
  Page,
  // An isolated world of the top frame that only the start-up script runs in; page scripts and
  // frames cannot reach it. The start-up script runs there, and the address reported is the
  // top document's location at the time of posting.
  Isolated,
};

// One download as the engine reports it. `key` is unique per download for the life of the
// process and is the same at start and finish.
struct DownloadStart {
  uint64_t key = 0;
  std::string url;
  std::string suggested_path;  // may be empty or only a file name
};

struct DownloadEnd {
  uint64_t key = 0;
  std::string url;
  std::optional<std::string> path;
  bool success = false;
};

// Held by the host while it works on one message of the isolated world. There
// window.ipc.postMessage returns a promise that settles once the receipt is released (its last
// copy dropped, on the loop thread), so the start-up script can bound what it has in flight.
using MessageReceipt = std::shared_ptr<void>;

struct WebViewHandlers {
  // A message posted with window.ipc.postMessage: the sender's address and the text.
  std::function<void(const std::string& source_url, const std::string& body)> on_message;
  // With MessageWorld::Isolated, called in place of on_message when set: the message with its
  // receipt.
  std::function<void(const std::string& source_url, const std::string& body, MessageReceipt receipt)>
      on_receipted_message;
  // A top-frame navigation is about to start: return true to allow, false to cancel.
  std::function<bool(const std::string& url)> on_navigation_starting;
  // The new document started loading (committed).
  std::function<void(const std::string& url)> on_content_loading;
  // The navigation finished. `url` is the document the view shows because of it; `success` tells
  // whether that document is the address's own: true when it loaded (also when it was stopped
  // after it committed), false when the engine's error page stands for the failed address. The
  // address is empty (and `success` false) when the navigation committed nothing and the view
  // still shows what it showed before (cancelled, refused, or turned into a download).
  std::function<void(const std::string& url, bool success)> on_navigation_completed;
  std::function<void(const std::string& title)> on_title_changed;
  // A key pressed while the keyboard is anywhere in the view, in any frame, before the page sees
  // it, as a chord: "c" (Ctrl or Meta), "s" (Shift), "a" (Alt) in that order, then ":" and the key
  // as the page would read it (KeyboardEvent.key) in lower case; the bare key without modifiers
  // ("c:t", "f11", "escape"). Return true to keep the key from the page. Unset: every key is the
  // page's.
  std::function<bool(const std::string& chord)> on_key_chord;
  // The page asked for a new window; it is always denied.
  std::function<void(const std::string& url)> on_new_window;
  // A download starts: return the path to save it under (the suggested one to keep it).
  std::function<std::string(const DownloadStart& start)> on_download_starting;
  std::function<void(const DownloadEnd& end)> on_download_finished;
  // The back/forward list changed.
  std::function<void()> on_history_changed;
};

// Answers requests of the internal origin. The address is in its internal form
// ("https://korvel.localhost/..."). May be called on the loop thread only.
using SchemeHandler = std::function<SchemeResponse(const std::string& url)>;

struct WebViewOptions {
  std::string initial_url;  // navigated to at creation; empty for none
  bool private_mode = false;
  bool visible = false;
  Rect bounds;
  Rgba background;
  ThemePreference color_scheme = ThemePreference::System;
  bool devtools = true;
  bool zoom_control = true;
  // A small internal page that needs no back-forward cache, WebGL, web audio or media, so its
  // web process loads none of them. Content tabs leave it off. (Turning compositing off for it
  // was measured: the software path doubled that process's memory.)
  bool lightweight = false;
  // Script run in every new top-frame document before the page's scripts.
  std::optional<std::string> startup_script;
  // With MessageWorld::Isolated: a second start-up script for the top frame that runs in the
  // page's own world, before the page's scripts, for what the page itself must see. It has no
  // message port; it reaches the start-up script only through the DOM (window.postMessage).
  std::optional<std::string> page_world_script;
  MessageWorld message_world = MessageWorld::Page;
  SchemeHandler scheme_handler;
  WebViewHandlers handlers;
};

class WebView {
 public:
  virtual ~WebView() = default;

  virtual void set_bounds(const Rect& bounds) = 0;
  virtual void set_visible(bool visible) = 0;
  virtual void set_zoom(double factor) = 0;
  virtual void focus() = 0;
  virtual void set_background(Rgba colour) = 0;
  // The engine's native tooltips (an element's title) on or off; off goes at once, with any
  // tooltip already shown.
  virtual void set_tooltips(bool shown) = 0;
  virtual void open_devtools() = 0;
  virtual void navigate(const std::string& url) = 0;
  virtual void reload() = 0;
  virtual void go_back() = 0;
  virtual void go_forward() = 0;
  virtual void stop() = 0;
  // Runs script in the page's world without waiting for it.
  virtual void run_script(const std::string& script) = 0;
  // Runs script and hands its result as JSON text (or an error) to `done` on the loop thread.
  virtual void run_script_json(const std::string& script,
                               std::function<void(Result<std::string>)> done) = 0;
  // Address of the committed document; none when the view cannot tell.
  virtual std::optional<std::string> current_url() const = 0;
  // True when the committed document came over TLS whose certificate the engine accepted; false
  // for any other document, the engine's error page of a refused certificate included.
  virtual bool secure_connection() const = 0;
  virtual bool can_go_back() const = 0;
  virtual bool can_go_forward() const = 0;
  // A picture of the visible page as JPEG bytes.
  virtual void snapshot_jpeg(std::function<void(Result<std::vector<uint8_t>>)> done) = 0;
};

}  // namespace kv::platform
