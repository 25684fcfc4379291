// The in-memory backend's own behaviour: injected failures, recorded calls, fired callbacks,
// the extension profile and the recording System.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake_platform.h"

namespace kv::platform::fake {
namespace {

// Each test builds its own FakePlatform, drives it through the platform interface and the fake's
// own hooks, and compares the strings, flags and errors that come out with exact expectations.
// Tests that need a web view first get a window and a context from the shared helper, because view
// creation takes both by reference. They then reach the fake behind a view with a static_cast and
// use it to fire events or read recorded calls. Results that arrive through callbacks, as in the
// extension profile, are read only after a pump.
struct Made {
  std::unique_ptr<Window> window;
  std::unique_ptr<WebContext> context;
};

// Takes both values without checking for failure, so a test that injected a window failure has to
// clear it before calling this.
Made make(FakePlatform& platform) {
  Made made;
  made.window = std::move(platform.create_window({"w", 100, 50, 0, 0, {}, {}}, {}).value());
  made.context = std::move(platform.create_web_context({"/data/WebView", "", true}).value());
  return made;
}

TEST(FakeBackend, InjectedFailuresCarryTheirText) {
  FakePlatform platform;
  platform.window_failure = "no display";
  auto window = platform.create_window({}, {});
  ASSERT_FALSE(window.ok());
  EXPECT_EQ(window.error(), "no display");
  // The failure stays armed until it is reset, and the helper on the next line needs a window.
  platform.window_failure.reset();
  Made made = make(platform);

  // The two vectors run in parallel: entry i of private_flags is the i-th view asked for, and
  // entry i of expect_ok says whether it must be created. Keep them the same length.
  struct Case {
    const char* name;
    std::function<void()> arm;
    std::vector<bool> private_flags;
    std::vector<bool> expect_ok;
  };
  // All cases share one platform, so they also show that arming a failure replaces the one before.
  // "private only" expects its first, non-private view to succeed although "all" was armed just
  // earlier. "after two" counts from the moment it is armed: creations 0 and 1 pass, then 2 and 3
  // fail whatever their private flag.
  const Case cases[] = {
      {"all", [&] { platform.fail_all_web_views("engine gone"); }, {false, true}, {false, false}},
      {"private only", [&] { platform.fail_private_web_views("no private mode"); },
       {false, true, false}, {true, false, true}},
      {"after two", [&] { platform.fail_web_views_after(2, "out of memory"); },
       {false, false, false, true}, {true, true, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arm();
    for (std::size_t i = 0; i < c.private_flags.size(); ++i) {
      WebViewOptions options;
      options.private_mode = c.private_flags[i];
      // The view dies at the end of each pass, so at most one exists at a time. The limit of two
      // therefore counts creations, not live views.
      auto view = platform.create_web_view(*made.window, *made.context, std::move(options));
      EXPECT_EQ(view.ok(), c.expect_ok[i]) << "creation " << i;
      if (!view.ok()) {
        EXPECT_FALSE(view.error().empty());
      }
    }
  }
}

TEST(FakeBackend, CallbacksReachTheHandlersWithTheirDecisions) {
  FakePlatform platform;
  Made made = make(platform);
  // Declared before the view, and so destroyed after it, because the handlers keep a reference to
  // this vector.
  std::vector<std::string> got;
  WebViewOptions options;
  options.initial_url = "https://a.test/";
  options.handlers.on_message = [&](const std::string& from, const std::string& body) {
    got.push_back("message " + from + " " + body);
  };
  options.handlers.on_navigation_starting = [&](const std::string& url) {
    got.push_back("starting " + url);
    // The return value is the decision: false for an address containing "blocked" cancels that
    // load, and true lets it go on.
    return url.find("blocked") == std::string::npos;
  };
  options.handlers.on_content_loading = [&](const std::string& url) { got.push_back("loading " + url); };
  options.handlers.on_navigation_completed = [&](const std::string& url, bool ok) {
    got.push_back("completed " + url + (ok ? " ok" : " failed"));
  };
  options.handlers.on_title_changed = [&](const std::string& t) { got.push_back("title " + t); };
  options.handlers.on_new_window = [&](const std::string& url) { got.push_back("new " + url); };
  options.handlers.on_download_starting = [&](const DownloadStart& s) {
    // The returned text is the target path, built from the key so that the test can tell that both
    // the argument and the answer passed through: key 7 gives "/dl/7".
    return "/dl/" + std::to_string(s.key);
  };
  options.handlers.on_history_changed = [&] { got.push_back("history"); };
  options.scheme_handler = [](const std::string& url) {
    // Echoes the address as the body, so the response shows exactly what the handler was asked
    // for.
    return SchemeResponse{200, {{"content-type", "text/plain"}}, url};
  };
  auto view = platform.create_web_view(*made.window, *made.context, std::move(options));
  ASSERT_TRUE(view.ok());
  auto* fake = static_cast<FakeWebView*>(view->get());
  // The initial address is current at once, without a load. No starting or completed entry for it
  // appears in the list checked at the end.
  EXPECT_EQ(fake->current_url(), "https://a.test/");

  fake->fire_message("https://a.test/", "{}");
  EXPECT_TRUE(fake->load("https://b.test/"));
  EXPECT_FALSE(fake->load("https://blocked.test/"));
  fake->fire_title_changed("B");
  fake->fire_new_window("https://c.test/");
  fake->fire_history_changed();
  EXPECT_EQ(fake->fire_download_starting({7, "https://b.test/f", "f"}), "/dl/7");
  EXPECT_EQ(fake->request("https://korvel.localhost/x").body, "https://korvel.localhost/x");
  EXPECT_EQ(fake->current_url(), "https://b.test/") << "a cancelled navigation commits nothing";
  // One list for all handlers checks their order as well as their arguments. The accepted load
  // leaves starting, loading and completed, while the blocked one stops after starting.
  EXPECT_EQ(got, (std::vector<std::string>{
                     "message https://a.test/ {}", "starting https://b.test/",
                     "loading https://b.test/", "completed https://b.test/ ok",
                     "starting https://blocked.test/", "title B", "new https://c.test/",
                     "history"}));
}

TEST(FakeBackend, RecordsCallsAndTheStateTheySet) {
  FakePlatform platform;
  Made made = make(platform);
  auto view = std::move(platform.create_web_view(*made.window, *made.context, {}).value());
  auto* fake = static_cast<FakeWebView*>(view.get());
  view->set_bounds({0, 88, 1280, 732});
  view->set_visible(true);
  view->set_zoom(1.25);
  view->navigate("https://x.test/");
  view->run_script("go()");
  // Calls are kept as text in the order made, arguments included, so a change to the recorded
  // format breaks this comparison.
  EXPECT_EQ(fake->calls(), (std::vector<std::string>{"set_bounds 0 88 1280 732", "set_visible true",
                                                     "set_zoom 1.25", "navigate https://x.test/",
                                                     "run_script go()"}));
  EXPECT_EQ(fake->bounds(), (Rect{0, 88, 1280, 732}));
  EXPECT_EQ(platform.views().size(), 1u);
  // Destroys the view, which leaves the raw fake pointer dangling. Everything read through it has
  // to come before this line.
  view.reset();
  EXPECT_TRUE(platform.views().empty());
  // A destroyed view is remembered by its address, here the one last given to navigate.
  EXPECT_EQ(platform.destroyed_views(), (std::vector<std::string>{"https://x.test/"}));
}

TEST(FakeBackend, WindowControlsFireTheirEvents) {
  FakePlatform platform;
  std::vector<std::string> events;
  WindowHandlers handlers;
  handlers.on_resized = [&] { events.push_back("resized"); };
  handlers.on_scale_changed = [&] { events.push_back("scale"); };
  handlers.on_close_requested = [&] { events.push_back("close"); };
  handlers.on_theme_changed = [&] { events.push_back("theme"); };
  WindowOptions options;
  options.theme = ThemePreference::System;
  auto window = std::move(platform.create_window(options, handlers).value());
  // The same window the test owns through the interface, seen as the fake, so events fired here
  // show up in the state read from the other pointer.
  auto* fake = platform.window();
  fake->resize({1920, 1080});
  fake->change_scale(1.5);
  // With the System preference the desktop decides, and the fake desktop starts out light.
  EXPECT_EQ(window->effective_theme(), Theme::Light);
  fake->change_desktop_theme(Theme::Dark);
  EXPECT_EQ(window->effective_theme(), Theme::Dark) << "follows the desktop";
  // An explicit preference wins over the desktop, which is still dark. This change fires no theme
  // event: the list below holds a single "theme", from the desktop change.
  window->set_theme(ThemePreference::Light);
  EXPECT_EQ(window->effective_theme(), Theme::Light);
  // Only asks: the handler runs, but the window stays alive and is still queried below.
  fake->request_close();
  EXPECT_EQ(events, (std::vector<std::string>{"resized", "scale", "theme", "close"}));
  EXPECT_EQ(window->client_size(), (PixelSize{1920, 1080}));
  EXPECT_EQ(window->scale_factor(), 1.5);
}

TEST(FakeBackend, ProfileKeepsExtensions) {
  FakePlatform platform;
  Made made = make(platform);
  std::vector<std::string> ids;
  made.context->add_extension("/ext/alpha/", [&](Result<BrowserExtension> r) { ids.push_back(r->id); });
  made.context->add_extension("/ext/beta", [&](Result<BrowserExtension> r) { ids.push_back(r->id); });
  platform.pump();
  ASSERT_EQ(ids.size(), 2u);
  // Optional, so that a callback that never ran differs from one that ran without an error, which
  // leaves an empty string here.
  std::optional<std::string> removed_error;
  made.context->remove_extension(ids[0], [&](Result<void> r) { removed_error = r.error(); });
  made.context->remove_extension("missing", [&](Result<void> r) {
    EXPECT_FALSE(r.ok()) << "removing an unknown id fails";
  });
  std::vector<BrowserExtension> listed;
  // Asked for before the pump that completes the removal, yet the list must already lack the first
  // extension. Requests therefore take effect in the order they were made.
  made.context->list_extensions([&](Result<std::vector<BrowserExtension>> r) { listed = *r; });
  platform.pump();
  EXPECT_EQ(removed_error, "");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].id, ids[1]);
  // The name comes from the last part of the folder path: "/ext/beta" gives "beta".
  EXPECT_EQ(listed[0].name, "beta");

  auto* fake = platform.web_context();
  fake->extension_failure = "profile busy";
  std::string error;
  made.context->add_extension("/ext/gamma", [&](Result<BrowserExtension> r) { error = r.error(); });
  platform.pump();
  EXPECT_EQ(error, "profile busy");
  // The failed add leaves the profile as it was, with only beta in it.
  EXPECT_EQ(fake->extensions().size(), 1u);
}

TEST(FakeBackend, SystemRecordsOutputAndExitWithoutEnding) {
  FakePlatform platform;
  FakeSystem& system = platform.system();
  system.write_stdout("a\n");
  system.write_stderr("b\n");
  // Returns to the caller, unlike a real exit. The code is recorded and the checks below still
  // run.
  system.exit_process(3);
  EXPECT_EQ(system.stdout_text(), "a\n");
  EXPECT_EQ(system.stderr_text(), "b\n");
  EXPECT_EQ(system.exit_codes(), (std::vector<int>{3}));
  EXPECT_TRUE(platform.quit_requested()) << "an exit ends the fake loop";
  system.spawn_failure = "no such file";
  EXPECT_EQ(system.spawn_self({"--after-restart"}).error(), "no such file");
  // A failed spawn is not recorded as a started process.
  EXPECT_TRUE(system.spawned().empty());
}

}  // namespace
}  // namespace kv::platform::fake
