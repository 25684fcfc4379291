/*
 * Stands in for a browser engine's view by keeping its state in plain fields. Calls from the code
 * under test update those fields and add a line to calls_, while the fire functions run the
 * handlers kept in options_ directly, before they return. Script and snapshot answers go into the
 * task queue of the shared registry instead, so they arrive only when the loop is pumped. The
 * registry also lists the view from construction to destruction.
 */
#include "platform/fake/fake_web_view.h"

#include <algorithm>

namespace kv::platform::fake {

// bounds_, visible_ and background_ read options_, not the moved-from parameter. This works
// because options_ is declared before them in the class, and members are initialised in
// declaration order.
FakeWebView::FakeWebView(uint64_t number, WebViewOptions options, FakeWebContext* context,
                         std::shared_ptr<FakeRegistry> registry)
    : number_(number),
      options_(std::move(options)),
      context_(context),
      registry_(std::move(registry)),
      bounds_(options_.bounds),
      visible_(options_.visible),
      background_(options_.background) {
  // The first address counts as a navigation but leaves no "navigate" line in calls_ or the log.
  // With an empty one, current_url_ stays unset.
  if (!options_.initial_url.empty()) {
    navigations_.push_back(options_.initial_url);
    current_url_ = options_.initial_url;
  }
  // The registry holds a bare pointer, which the destructor has to take out again.
  registry_->live_views.push_back(this);
}

FakeWebView::~FakeWebView() {
  auto& live = registry_->live_views;
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  // A view that never had an address adds an empty string, so destroyed_views still gets one entry
  // per view.
  registry_->destroyed_views.push_back(current_url_.value_or(""));
  registry_->log.push_back("destroy_web_view " + std::to_string(number_));
}

void FakeWebView::set_bounds(const Rect& b) {
  bounds_ = b;
  calls_.push_back("set_bounds " + fake_number(b.x) + " " + fake_number(b.y) + " " +
                   fake_number(b.width) + " " + fake_number(b.height));
}

void FakeWebView::set_visible(bool visible) {
  visible_ = visible;
  calls_.push_back(visible ? "set_visible true" : "set_visible false");
}

void FakeWebView::set_zoom(double factor) {
  zoom_ = factor;
  calls_.push_back("set_zoom " + fake_number(factor));
}

void FakeWebView::focus() {
  ++focus_count_;
  calls_.push_back("focus");
}

void FakeWebView::set_background(Rgba c) {
  background_ = c;
  calls_.push_back("set_background " + std::to_string(c.r) + " " + std::to_string(c.g) + " " +
                   std::to_string(c.b) + " " + std::to_string(c.a));
}

void FakeWebView::set_tooltips(bool shown) {
  tooltips_ = shown;
  calls_.push_back(shown ? "set_tooltips true" : "set_tooltips false");
}

void FakeWebView::open_devtools() {
  ++devtools_count_;
  calls_.push_back("open_devtools");
}

// The address changes at once and no handler is asked or told; load() is the path that runs the
// navigation handlers.
void FakeWebView::navigate(const std::string& url) {
  navigations_.push_back(url);
  current_url_ = url;
  calls_.push_back("navigate " + url);
  // Also in the platform's log, which shows the order of the loads of all views.
  registry_->log.push_back("navigate " + url);
}

// These four only leave a record: the address and the back and forward flags keep their values
// until the test changes them.
void FakeWebView::reload() { calls_.push_back("reload"); }
void FakeWebView::go_back() { calls_.push_back("go_back"); }
void FakeWebView::go_forward() { calls_.push_back("go_forward"); }
void FakeWebView::stop() { calls_.push_back("stop"); }

void FakeWebView::run_script(const std::string& script) {
  scripts_.push_back(script);
  calls_.push_back("run_script " + script);
}

void FakeWebView::run_script_json(const std::string& script,
                                  std::function<void(Result<std::string>)> done) {
  calls_.push_back("run_script_json " + script);
  // The result is copied now, so a later set_script_result does not alter an answer already
  // queued. The task does not capture the view and can run after its destruction.
  registry_->tasks.push_back([done = std::move(done), result = script_result_] { done(result); });
}

void FakeWebView::snapshot_jpeg(std::function<void(Result<std::vector<uint8_t>>)> done) {
  calls_.push_back("snapshot_jpeg");
  registry_->tasks.push_back([done = std::move(done), result = snapshot_result_] { done(result); });
}

void FakeWebView::fire_message(const std::string& source_url, const std::string& body) {
  // The receipted handler takes precedence: when both are set, on_message is not called.
  if (options_.handlers.on_receipted_message) {
    // The number is never read; only the lifetime of the receipt matters.
    auto receipt = std::make_shared<int>(0);
    std::erase_if(receipts_, [](const std::weak_ptr<void>& held) { return held.expired(); });
    receipts_.push_back(receipt);
    // Moving the receipt leaves no owner here. If the handler keeps no copy, the receipt has
    // expired by the time this function returns.
    options_.handlers.on_receipted_message(source_url, body, std::move(receipt));
  } else if (options_.handlers.on_message) {
    options_.handlers.on_message(source_url, body);
  }
}

std::size_t FakeWebView::held_receipts() const {
  std::size_t held = 0;
  // Each unexpired receipt adds 1: three messages with one receipt dropped give 2.
  for (const auto& receipt : receipts_) held += !receipt.expired();
  return held;
}

bool FakeWebView::fire_navigation_starting(const std::string& url) {
  return options_.handlers.on_navigation_starting ? options_.handlers.on_navigation_starting(url)
                                                   : true;
}

void FakeWebView::fire_content_loading(const std::string& url) {
  if (options_.handlers.on_content_loading) options_.handlers.on_content_loading(url);
}

void FakeWebView::fire_navigation_completed(const std::string& url, bool success) {
  if (options_.handlers.on_navigation_completed) options_.handlers.on_navigation_completed(url, success);
}

void FakeWebView::fire_title_changed(const std::string& title) {
  if (options_.handlers.on_title_changed) options_.handlers.on_title_changed(title);
}

void FakeWebView::fire_new_window(const std::string& url) {
  if (options_.handlers.on_new_window) options_.handlers.on_new_window(url);
}

bool FakeWebView::fire_key_chord(const std::string& chord) {
  // False also when the handler is set but declines the key.
  return options_.handlers.on_key_chord && options_.handlers.on_key_chord(chord);
}

std::string FakeWebView::fire_download_starting(const DownloadStart& start) {
  return options_.handlers.on_download_starting ? options_.handlers.on_download_starting(start)
                                                 : start.suggested_path;
}

void FakeWebView::fire_download_finished(const DownloadEnd& end) {
  if (options_.handlers.on_download_finished) options_.handlers.on_download_finished(end);
}

void FakeWebView::fire_history_changed() {
  if (options_.handlers.on_history_changed) options_.handlers.on_history_changed();
}

SchemeResponse FakeWebView::request(const std::string& url) {
  if (!options_.scheme_handler) return SchemeResponse{404, {}, ""};
  return options_.scheme_handler(url);
}

bool FakeWebView::load(const std::string& url) {
  // A cancelled load keeps the old address and fires nothing further.
  if (!fire_navigation_starting(url)) return false;
  // Set before the next two events, so their handlers already see the new address in
  // current_url(). navigations_ is left alone, as it holds the initial address and those passed to
  // navigate().
  current_url_ = url;
  fire_content_loading(url);
  fire_navigation_completed(url, true);
  return true;
}

}  // namespace kv::platform::fake
