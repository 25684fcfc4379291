// Placement of the UI web view, the tabs and the extension side panel.
#include <gtest/gtest.h>

#include <cmath>

#include "../fake_browser.h"
#include "main/tabs/layout.h"

namespace kv::testing {
namespace {

using platform::Rect;

// Each case starts a fresh browser with two tabs, changes window and state directly, runs
// layout_web_views once and reads the bounds back from the fake views. Tab 1 is active and tab 0
// serves as the inactive one.
TEST(Layout, PlacesEveryWebView) {
  struct Case {
    const char* name;
    platform::PixelSize client;
    // The expected rectangles are in scaled units, not pixels: 1920 x 1080 at 1.5 gives 1280 x
    // 720, so a tab under the 88-high bar gets 720 - 88 = 632.
    double scale;
    OverlayMode overlay;
    bool fullscreen;
    bool bookmarks;
    // The UI view covers just the bar (88, or 122 with bookmarks), but grows to the whole window
    // under either overlay and shrinks to height 0 in full screen.
    Rect ui;
    bool ui_visible;
    // The drawer takes 400 off the width, so 1280 leaves 880. Sizes stop at 0 instead of going
    // negative: 300 - 400 gives width 0, and a 50-high window under the 88-high bar gives height
    // 0.
    Rect tab;
    bool active_visible;
  };
  const Case cases[] = {
      {"plain window", {1280, 820}, 1, OverlayMode::None, false, false, {0, 0, 1280, 88}, true, {0, 88, 1280, 732}, true},
      {"scale 1.5 of 1920 x 1080", {1920, 1080}, 1.5, OverlayMode::None, false, false, {0, 0, 1280, 88}, true,
       {0, 88, 1280, 632}, true},
      {"bookmarks bar", {1280, 820}, 1, OverlayMode::None, false, true, {0, 0, 1280, 122}, true, {0, 122, 1280, 698},
       true},
      {"full screen without overlay hides the page", {1280, 820}, 1, OverlayMode::None, true, true, {0, 0, 1280, 0},
       false, {0, 0, 1280, 820}, true},
      {"drawer narrows the tab", {1280, 820}, 1, OverlayMode::Drawer, false, false, {0, 0, 1280, 820}, true,
       {0, 88, 880, 732}, true},
      {"drawer in a window narrower than the panel", {300, 500}, 1, OverlayMode::Drawer, false, false,
       {0, 0, 300, 500}, true, {0, 88, 0, 412}, true},
      {"full overlay hides the tab but keeps its bounds", {1280, 820}, 1, OverlayMode::Full, false, false,
       {0, 0, 1280, 820}, true, {0, 88, 1280, 732}, false},
      {"a window smaller than the bar", {800, 50}, 1, OverlayMode::None, false, false, {0, 0, 800, 88}, true,
       {0, 88, 800, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBrowser browser;
    browser.write_session({"https://a.test/", "https://b.test/"}, 1);
    AppState& state = browser.started();
    browser.platform.window()->set_client_size(c.client);
    browser.platform.window()->set_scale(c.scale);
    state.overlay = c.overlay;
    state.fullscreen = c.fullscreen;
    if (c.bookmarks) state.store.bookmarks.push_back({"https://a.test/", "A", 1});
    layout_web_views(state);
    EXPECT_EQ(browser.ui_view().bounds(), c.ui);
    EXPECT_EQ(browser.ui_view().visible(), c.ui_visible);
    EXPECT_EQ(browser.view(1).bounds(), c.tab);
    EXPECT_EQ(browser.view(1).visible(), c.active_visible);
    EXPECT_EQ(browser.view(0).bounds(), c.tab) << "inactive tabs keep current bounds";
    EXPECT_FALSE(browser.view(0).visible());
  }
}

// The bookmarks row adds 34 (88 to 122) and needs both the setting on and a non-empty list; the
// test takes away first one condition, then the other.
TEST(Layout, RemovingTheLastBookmarkMovesTabsUp) {
  FakeBrowser browser;
  AppState& state = browser.started({"https://a.test/"});
  state.store.bookmarks.push_back({"https://a.test/", "A", 1});
  layout_web_views(state);
  EXPECT_EQ(browser.view(0).bounds().y, 122);
  state.store.bookmarks.clear();
  layout_web_views(state);
  EXPECT_EQ(browser.view(0).bounds().y, 88);
  state.settings.bookmarks_bar = false;
  state.store.bookmarks.push_back({"https://a.test/", "A", 1});
  layout_web_views(state);
  EXPECT_EQ(browser.view(0).bounds().y, 88) << "the setting off keeps the plain bar";
}

// The panel is 400 wide, or the window's width if that is less, and reaches the bottom: with a top
// of 300 in an 820-high window, its height is 520.
TEST(Layout, SidePanelAtTheRightEdge) {
  struct Case {
    const char* name;
    // The top is clamped between the bar and the window's bottom. NaN needs a case of its own
    // because comparisons with it are false, so a plain range check can let it through.
    double top;
    OverlayMode overlay;
    bool has_slug;
    platform::PixelSize client;
    Rect expect;
    bool visible;
  };
  const Case cases[] = {
      {"a top above the bar starts at the bar", 20, OverlayMode::Drawer, true, {1280, 820}, {880, 88, 400, 732}, true},
      {"a lower top is kept", 300, OverlayMode::Drawer, true, {1280, 820}, {880, 300, 400, 520}, true},
      {"a top past the window starts at its bottom", 5000, OverlayMode::Drawer, true, {1280, 820},
       {880, 820, 400, 0}, true},
      {"a non-numeric top counts as the bar", std::nan(""), OverlayMode::Drawer, true, {1280, 820},
       {880, 88, 400, 732}, true},
      {"narrow window: the panel takes the whole width", 0, OverlayMode::Drawer, true, {300, 500},
       {0, 88, 300, 412}, true},
      {"hidden outside the drawer", 0, OverlayMode::None, true, {1280, 820}, {880, 88, 400, 732}, false},
      {"hidden without an open page", 0, OverlayMode::Drawer, false, {1280, 820}, {880, 88, 400, 732}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeBrowser browser;
    AppState& state = browser.started();
    auto panel = browser.platform.create_web_view(*state.window, *state.web_context, {});
    ASSERT_TRUE(panel.ok());
    state.extension_panel = std::move(panel.value());
    // The state owns the view; this reference is good as long as extension_panel holds it. The
    // cast relies on the fake platform having created the view.
    auto& fake = *static_cast<platform::fake::FakeWebView*>(state.extension_panel.get());
    if (c.has_slug) state.extension_panel_slug = "ext";
    state.extension_panel_top = c.top;
    state.overlay = c.overlay;
    browser.platform.window()->set_client_size(c.client);
    layout_web_views(state);
    // Bounds are compared for hidden panels too: hiding changes visibility, not placement.
    EXPECT_EQ(fake.bounds(), c.expect);
    EXPECT_EQ(fake.visible(), c.visible);
  }
}

}  // namespace
}  // namespace kv::testing
