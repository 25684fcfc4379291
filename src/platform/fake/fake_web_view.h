// The in-memory web view: records every call, keeps the state the calls set, and lets the test
// fire each callback the engine would (messages, navigation, load, title, new window,
// downloads, history) and send requests to its internal-origin handler.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/fake/fake_registry.h"
#include "platform/web_view.h"

namespace kv::platform::fake {

class FakeWebContext;

class FakeWebView : public WebView {
 public:
  FakeWebView(uint64_t number, WebViewOptions options, FakeWebContext* context,
              std::shared_ptr<FakeRegistry> registry);
  ~FakeWebView() override;

  void set_bounds(const Rect& bounds) override;
  void set_visible(bool visible) override;
  void set_zoom(double factor) override;
  void focus() override;
  void set_background(Rgba colour) override;
  void set_tooltips(bool shown) override;
  void open_devtools() override;
  void navigate(const std::string& url) override;
  void reload() override;
  void go_back() override;
  void go_forward() override;
  void stop() override;
  void run_script(const std::string& script) override;
  void run_script_json(const std::string& script,
                       std::function<void(Result<std::string>)> done) override;
  std::optional<std::string> current_url() const override { return current_url_; }
  bool secure_connection() const override { return secure_connection_; }
  bool can_go_back() const override { return can_go_back_; }
  bool can_go_forward() const override { return can_go_forward_; }
  void snapshot_jpeg(std::function<void(Result<std::vector<uint8_t>>)> done) override;

  // Firing the engine's callbacks. A callback the code did not set does nothing (navigation is
  // then allowed and a download keeps its suggested path).
  // With on_receipted_message set, the message gets a receipt that held_receipts() counts
  // until the code drops it.
  void fire_message(const std::string& source_url, const std::string& body);
  std::size_t held_receipts() const;
  bool fire_navigation_starting(const std::string& url);
  void fire_content_loading(const std::string& url);
  void fire_navigation_completed(const std::string& url, bool success = true);
  void fire_title_changed(const std::string& title);
  void fire_new_window(const std::string& url);
  // True when the code kept the key from the page; false without a handler.
  bool fire_key_chord(const std::string& chord);
  std::string fire_download_starting(const DownloadStart& start);
  void fire_download_finished(const DownloadEnd& end);
  void fire_history_changed();
  // A request of the internal origin; a 404 when the view has no scheme handler.
  SchemeResponse request(const std::string& url);
  // A whole successful top-level load: starting (stops when cancelled), committed, completed.
  // True when the navigation was allowed.
  bool load(const std::string& url);

  // Test controls.
  void set_current_url(std::optional<std::string> url) { current_url_ = std::move(url); }
  // Whether the engine accepted the document's certificate (it accepts all unless told).
  void set_secure_connection(bool value) { secure_connection_ = value; }
  void set_can_go_back(bool value) { can_go_back_ = value; }
  void set_can_go_forward(bool value) { can_go_forward_ = value; }
  // The answer of later run_script_json calls (JSON text or an error).
  void set_script_result(Result<std::string> result) { script_result_ = std::move(result); }
  // The answer of later snapshot_jpeg calls.
  void set_snapshot_result(Result<std::vector<uint8_t>> result) { snapshot_result_ = std::move(result); }

  // What the code did.
  uint64_t number() const { return number_; }
  const WebViewOptions& options() const { return options_; }
  FakeWebContext* context() const { return context_; }
  const std::vector<std::string>& calls() const { return calls_; }
  const std::vector<std::string>& scripts() const { return scripts_; }  // run_script texts
  const std::vector<std::string>& navigations() const { return navigations_; }
  const Rect& bounds() const { return bounds_; }
  bool visible() const { return visible_; }
  double zoom() const { return zoom_; }
  Rgba background() const { return background_; }
  bool tooltips() const { return tooltips_; }
  int focus_count() const { return focus_count_; }
  int devtools_count() const { return devtools_count_; }

 private:
  uint64_t number_;
  WebViewOptions options_;
  FakeWebContext* context_;
  std::shared_ptr<FakeRegistry> registry_;
  std::vector<std::string> calls_;
  std::vector<std::weak_ptr<void>> receipts_;
  std::vector<std::string> scripts_;
  std::vector<std::string> navigations_;
  std::optional<std::string> current_url_;
  Rect bounds_;
  bool visible_;
  double zoom_ = 1.0;
  Rgba background_;
  bool tooltips_ = true;
  bool secure_connection_ = true;
  bool can_go_back_ = false;
  bool can_go_forward_ = false;
  int focus_count_ = 0;
  int devtools_count_ = 0;
  Result<std::string> script_result_ = std::string("null");
  Result<std::vector<uint8_t>> snapshot_result_ = std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xD9};
};

}  // namespace kv::platform::fake
