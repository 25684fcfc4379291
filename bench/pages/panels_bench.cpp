// Speed of the drawer panels in the real engine, at full sizes: the history panel over a store
// of 10,000 visits (the host's search and the 400 items it sends, then the page drawing them) and
// the bookmarks panel with 5,000 bookmarks; also one keystroke of a search in each, and a
// bookmark moved while the panel is open (the state redraws the bookmarks bar and the panel).
// A plain executable that prints the median and the worst of its runs; run it under a display
// (xvfb-run). Each figure runs from the command (the click, the keystroke) to the next frame
// after the list is drawn, the page timing itself with performance.now().
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "../../tests/platform/gtk_test_support.h"
#include "main/app/app_state.h"
#include "main/app/internal_urls.h"
#include "main/app/locked_text.h"
#include "main/pages/asset_server.h"
#include "main/ui/ui_state.h"
#include "store/profile_file.h"
#include "store/store.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 15;
constexpr std::size_t kVisits = 10000;
constexpr std::size_t kBookmarks = 5000;
constexpr std::size_t kHistoryReply = 400;

// The page side: a run's time is left in __bench.ms once the frame after the drawing came.
constexpr const char* kBenchHelpers = R"JS(
window.__bench = {
  ms: null,
  start() { this.ms = null; this.t0 = performance.now(); },
  // Forces the layout, then waits for the next frame.
  drawn() {
    document.getElementById('drawer-body').getBoundingClientRect();
    this.sync = performance.now() - this.t0;
    requestAnimationFrame(() => { this.ms = performance.now() - this.t0; });
  },
  type(text) {
    const field = document.querySelector('#drawer-body input');
    field.value = text;
    field.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText' }));
  }
};
window.confirm = () => true;
true
)JS";

class Page {
 public:
  bool open() {
    platform_ = &kv::platform::testing::gtk_platform();
    dir_ = kv::platform::testing::make_temp_dir();
    if (dir_.empty()) return false;
    kv::platform::WindowOptions window_options;
    window_options.title = "panels bench";
    window_options.width = 1280;
    window_options.height = 800;
    auto window = platform_->create_window(window_options, {});
    if (!window.ok()) return false;
    window_ = std::move(*window);
    auto context = platform_->create_web_context({dir_ + "/WebView", "", true});
    if (!context.ok()) return false;
    context_ = std::move(*context);
    kv::platform::WebViewOptions options;
    options.initial_url = "https://korvel.localhost/chrome.html";
    options.bounds = kv::platform::Rect{0, 0, 1280, 800};
    options.visible = true;
    options.message_world = kv::platform::MessageWorld::Page;
    options.scheme_handler = kv::make_ui_asset_handler(std::make_shared<kv::LockedText>("{}"));
    options.startup_script = "window.KV_FAVICON_ORIGIN='http://127.0.0.1:9';";
    options.handlers.on_message = [this](const std::string&, const std::string& body) { posted_.push_back(body); };
    auto view = platform_->create_web_view(*window_, *context_, std::move(options));
    if (!view.ok()) return false;
    view_ = std::move(*view);
    return pump([&] { return !posted_.empty(); }) && eval(kBenchHelpers) == true;
  }

  ~Page() {
    view_.reset();
    context_.reset();
    window_.reset();
    if (!dir_.empty()) kv::platform::testing::remove_engine_folder(*platform_, dir_);
  }

  bool pump(const std::function<bool()>& done) { return kv::platform::testing::pump_until(*platform_, done); }

  json eval(const std::string& script) {
    std::optional<kv::Result<std::string>> result;
    view_->run_script_json(script, [&](kv::Result<std::string> r) { result = std::move(r); });
    if (!pump([&] { return result.has_value(); }) || !result->ok()) {
      std::fprintf(stderr, "script failed: %s\n", result ? result->error().c_str() : "no answer");
      return nullptr;
    }
    return json::parse(result->value(), nullptr, false);
  }

  // Runs `script` (which starts the clock and ends with __bench.drawn()) and waits for the time.
  double timed(const std::string& script) {
    eval(script + "; true");
    for (int attempt = 0; attempt < 1000; ++attempt) {
      const json ms = eval("__bench.ms");
      if (ms.is_number()) {
        sync_ms.push_back(eval("__bench.sync").get<double>());
        return ms.get<double>();
      }
    }
    return -1;
  }

 private:
  kv::platform::Platform* platform_ = nullptr;
  std::string dir_;
  std::unique_ptr<kv::platform::Window> window_;
  std::unique_ptr<kv::platform::WebContext> context_;
  std::unique_ptr<kv::platform::WebView> view_;
  std::vector<std::string> posted_;

 public:
  std::vector<double> sync_ms;  // the script and layout part of each timed run
};

// The host's answer to {"t":"history","q":query}, built as the command builds it.
std::string history_message(const kv::Store& store, const std::string& query) {
  json items = json::array();
  for (const kv::Visit& visit : kv::store_search_history(store, query, kHistoryReply)) {
    items.push_back({{"count", visit.count}, {"host", kv::host_without_www(visit.url)}, {"last", visit.last},
                     {"title", visit.title}, {"url", visit.url}});
  }
  return json({{"items", std::move(items)}, {"t", "history"}}).dump();
}

void report(const char* name, std::vector<double> ms, double target) {
  std::sort(ms.begin(), ms.end());
  std::printf("%-44s median %7.2f ms   worst %7.2f ms   (target %.0f ms)\n", name, ms[ms.size() / 2], ms.back(),
              target);
}

}  // namespace

int main() {
  // The store is filled in memory only: its periodic history saves must not land in the
  // current folder.
  kv::set_profile_writes_enabled(false);
  kv::AppState app;
  app.settings.onboarded = true;
  app.settings.ui_lang = "en";
  const uint64_t now = static_cast<uint64_t>(std::time(nullptr));
  for (std::size_t i = 0; i < kVisits; ++i) {
    const std::string url = "https://site" + std::to_string(i % 900) + ".example/page/" + std::to_string(i);
    kv::store_add_visit(app.store, url, now - kVisits + i);
    kv::store_set_visit_title(app.store, url, "Page number " + std::to_string(i) + " of a long visit list");
  }
  for (std::size_t i = 0; i < kBookmarks; ++i) {
    app.store.bookmarks.push_back({"https://mark" + std::to_string(i) + ".example/path", "Bookmark " + std::to_string(i),
                                   now});
  }

  Page page;
  if (!page.open()) {
    std::fprintf(stderr, "panels_bench: the UI page did not open (run under xvfb-run)\n");
    return 1;
  }
  page.eval("kv.recv(" + kv::build_ui_state(app).dump() + "), true");

  std::vector<double> host_ms, open_ms, key_ms, bm_open_ms, bm_key_ms, bm_move_ms;
  for (int run = 0; run < kRuns; ++run) {
    // History: the click asks, the host searches the full store, the page draws the answer.
    page.eval("document.getElementById('drawer').hidden || document.getElementById('drawer-close').click(), true");
    const auto host_start = Clock::now();
    const std::string answer = history_message(app.store, "");
    const double host = std::chrono::duration<double, std::milli>(Clock::now() - host_start).count();
    host_ms.push_back(host);
    open_ms.push_back(host + page.timed("__bench.start(); document.getElementById('open-history').click(); kv.recv(" +
                                        answer + "); __bench.drawn()"));
    // One keystroke: the input itself, the host's search for the new text, the redraw.
    const std::string query = run % 2 ? "page number 1" : "site4";
    const auto search_start = Clock::now();
    const std::string found = history_message(app.store, query);
    const double search = std::chrono::duration<double, std::milli>(Clock::now() - search_start).count();
    key_ms.push_back(search + page.timed("__bench.start(); __bench.type(" + json(query).dump() + "); kv.recv(" +
                                         found + "); __bench.drawn()"));
    // Bookmarks: drawn from the state the page holds; a keystroke filters at once.
    bm_open_ms.push_back(page.timed("__bench.start(); document.getElementById('open-bookmarks').click(); "
                                    "__bench.drawn()"));
    bm_key_ms.push_back(page.timed("__bench.start(); __bench.type(" + json(run % 2 ? "mark1" : "bookmark 42").dump() +
                                   "); __bench.drawn()"));
    // A bookmark moved (the panel's up button): the state redraws the bar and the open panel.
    std::swap(app.store.bookmarks[0], app.store.bookmarks[1]);
    bm_move_ms.push_back(page.timed("__bench.start(); kv.recv(" + kv::build_ui_state(app).dump() + "); __bench.drawn()"));
    page.eval("document.getElementById('drawer-close').click(), true");
  }
  const json drawn = page.eval("document.querySelectorAll('#drawer-body .row').length");
  std::printf("history: %zu visits in the store, %zu sent (%s rows in the last bookmark search)\n",
              app.store.history.size(), kHistoryReply, drawn.dump().c_str());
  report("host: history search, 400 of 10,000", host_ms, 100);
  report("history panel open (host + page)", open_ms, 100);
  report("history search keystroke (host + page)", key_ms, 50);
  report("bookmarks panel open, 5,000", bm_open_ms, 100);
  report("bookmarks search keystroke, 5,000", bm_key_ms, 50);
  report("bookmark moved, bar and panel, 5,000", bm_move_ms, 100);
  // The same runs up to the forced layout, before waiting for the frame.
  const char* names[] = {"  script + layout: history open", "  script + layout: history keystroke",
                         "  script + layout: bookmarks open", "  script + layout: bookmarks keystroke",
                         "  script + layout: bookmark moved"};
  const double targets[] = {100, 50, 100, 50, 100};
  for (int part = 0; part < 5; ++part) {
    std::vector<double> ms;
    for (std::size_t i = part; i < page.sync_ms.size(); i += 5) ms.push_back(page.sync_ms[i]);
    report(names[part], ms, targets[part]);
  }
  return 0;
}
