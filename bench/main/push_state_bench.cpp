// The cost of one state push with a large profile: 100 tabs and 1,000 bookmarks. Each push
// builds the whole state, queries every tab's web view, scans the bookmarks per tab and writes
// the JSON text into the script that reaches the UI page. Target: under 1 ms.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>

#include "main/app/app_state.h"
#include "main/ui/json_access.h"
#include "main/ui/ui_channel.h"
#include "main/ui/ui_state.h"
#include "platform/fake/fake_platform.h"

namespace kv {
namespace {

// The UI web view of the benchmark: keeps only the size of the last script, so that the
// recording of the fake backend does not grow with every iteration.
class ScriptSink : public platform::WebView {
 public:
  size_t last_script_size = 0;

  void run_script(const std::string& script) override { last_script_size = script.size(); }
  void set_bounds(const platform::Rect&) override {}
  void set_visible(bool) override {}
  void set_zoom(double) override {}
  void focus() override {}
  void set_background(platform::Rgba) override {}
  void set_tooltips(bool) override {}
  void open_devtools() override {}
  void navigate(const std::string&) override {}
  void reload() override {}
  void go_back() override {}
  void go_forward() override {}
  void stop() override {}
  void run_script_json(const std::string&, std::function<void(Result<std::string>)>) override {}
  std::optional<std::string> current_url() const override { return std::nullopt; }
  bool secure_connection() const override { return false; }
  bool can_go_back() const override { return false; }
  bool can_go_forward() const override { return false; }
  void snapshot_jpeg(std::function<void(Result<std::vector<uint8_t>>)>) override {}
};

struct Profile {
  platform::fake::FakePlatform platform;
  AppState app;
  ScriptSink* sink = nullptr;

  Profile(int tab_count, int bookmark_count) {
    app.window = std::move(platform.create_window({}, {}).value());
    app.web_context = std::move(platform.create_web_context({}).value());
    for (int i = 0; i < bookmark_count; ++i) {
      std::string n = std::to_string(i);
      app.store.bookmarks.push_back(
          {"https://www.site-" + n + ".example/articles/" + n + "?ref=bookmarks",
           "Bookmarked article number " + n + " \xe2\x80\x94 Example Site", 1700000000u + i});
    }
    for (int i = 0; i < tab_count; ++i) {
      Tab tab;
      tab.view = std::move(platform.create_web_view(*app.window, *app.web_context, {}).value());
      // Every third tab shows a bookmarked page; the rest scan the whole list without a match.
      tab.url = i % 3 == 0 ? app.store.bookmarks[static_cast<size_t>(i * 7 % bookmark_count)].url
                           : "https://news-" + std::to_string(i) + ".example/story/" + std::to_string(i);
      tab.title = i % 10 == 0 ? "   " : "Story " + std::to_string(i) + ": a fairly ordinary page title";
      tab.id = app.next_id++;
      tab.loading = i % 5 == 0;
      app.tabs.push_back(std::move(tab));
    }
    app.active = app.tabs.empty() ? 0 : app.tabs.size() / 2;
    app.closed_tabs.assign(20, "https://closed.example/");
    app.update_state = {{"status", "idle"}};
    auto view = std::make_unique<ScriptSink>();
    sink = view.get();
    app.ui_view = std::move(view);
    app.ui_ready = true;
  }
};

void BM_PushState(benchmark::State& state) {
  Profile profile(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  for (auto _ : state) {
    push_state(profile.app);
    benchmark::DoNotOptimize(profile.sink->last_script_size);
  }
  state.counters["script_bytes"] = static_cast<double>(profile.sink->last_script_size);
}
BENCHMARK(BM_PushState)->Args({100, 1000})->Args({10, 50})->Unit(benchmark::kMicrosecond);

// The text a push writes into its script (the direct writer), without the script around it.
void BM_UiStateText(benchmark::State& state) {
  Profile profile(100, 1000);
  for (auto _ : state) benchmark::DoNotOptimize(ui_state_text(profile.app));
}
BENCHMARK(BM_UiStateText)->Unit(benchmark::kMicrosecond);

// The object form of the state and its compact text: not the push's path, but the reference
// the direct writer is tested against, so the two can be compared.
void BM_ReferenceBuildUiState(benchmark::State& state) {
  Profile profile(100, 1000);
  for (auto _ : state) benchmark::DoNotOptimize(build_ui_state(profile.app));
}
BENCHMARK(BM_ReferenceBuildUiState)->Unit(benchmark::kMicrosecond);

void BM_ReferenceWriteUiStateText(benchmark::State& state) {
  Profile profile(100, 1000);
  nlohmann::json ui_state = build_ui_state(profile.app);
  for (auto _ : state) benchmark::DoNotOptimize(json_compact_text(ui_state));
}
BENCHMARK(BM_ReferenceWriteUiStateText)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kv
