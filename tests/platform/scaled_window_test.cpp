// A window at scale factor 2 (the process runs with GDK_SCALE=2): the client size is reported
// in physical pixels, web view bounds stay logical.
#include <cstdlib>

#include "gtk_test_support.h"

namespace kv::platform::testing {
namespace {

// Opens a 640 by 400 window on a display scaled by two and compares the two unit systems: the
// window reports its client area in physical pixels, while the web view is placed, and seen by its
// page, in logical units. The steps depend on each other: a resize must arrive before the window
// is measured, and the page must load before scripts ask for its size.
class ScaledWindowTest : public GtkEngineTest {};

TEST_F(ScaledWindowTest, PhysicalClientSizeAndLogicalBounds) {
  const char* scale_env = std::getenv("GDK_SCALE");
  if (!scale_env || std::string(scale_env) != "2") GTEST_SKIP() << "needs GDK_SCALE=2";
  int resized = 0;
  WindowOptions window_options;
  window_options.title = "scaled";
  window_options.width = 640;
  window_options.height = 400;
  auto window = platform_->create_window(window_options, WindowHandlers{[&] { ++resized; }, {}, {}, {}});
  ASSERT_TRUE(window.ok());
  ASSERT_TRUE(pump_until([&] { return resized > 0; }));
  EXPECT_EQ((*window)->scale_factor(), 2.0);
  // Both sides are doubled: 640 * 2 = 1280 and 400 * 2 = 800.
  EXPECT_EQ((*window)->client_size(), (PixelSize{1280, 800}));

  bool loaded = false;
  WebViewOptions options;
  options.visible = true;
  options.bounds = Rect{0, 88, 640, 312};
  options.initial_url = "https://korvel.localhost/";
  options.scheme_handler = [](const std::string&) { return html_page("<body>x</body>"); };
  options.handlers.on_navigation_completed = [&](const std::string&, bool) { loaded = true; };
  auto view = platform_->create_web_view(**window, *context_, std::move(options));
  ASSERT_TRUE(view.ok());
  ASSERT_TRUE(pump_until([&] { return loaded; }));
  std::string answer;
  // A differing early answer is not a failure; the script runs again, up to 500 times, and only
  // the last answer is judged.
  for (int attempt = 0; attempt < 500 && answer != "\"640 312 2\""; ++attempt) {
    std::optional<Result<std::string>> result;
    (*view)->run_script_json("innerWidth + ' ' + innerHeight + ' ' + devicePixelRatio",
                             [&](Result<std::string> r) { result = std::move(r); });
    ASSERT_TRUE(pump_until([&] { return result.has_value(); }));
    // Error text lands in the same string, so a script that keeps failing shows its reason in the
    // final comparison.
    answer = result->ok() ? result->value() : result->error();
  }
  EXPECT_EQ(answer, "\"640 312 2\"");
}

}  // namespace
}  // namespace kv::platform::testing
