// The window and the environment of the real backend: size and placement of child views,
// title and theme, and the profile operations the engine has or lacks.
#include <cctype>

#include "gtk_test_support.h"
#include "local_http_server.h"

namespace kv::platform::testing {
namespace {

// Checks window, view and context operations of the GTK backend against a running engine, from
// sizes and themes to cookies and request headers. loaded_view opens a page and waits for its
// navigation, run sends one script and waits for the answer, and answers repeats run until the
// page agrees. Callbacks store into locals of the test and pump_until turns the loop until such a
// local changes, so an asynchronous result must not be read before pumping. Two tests also serve
// pages from a LocalHttpServer to see what the browser sends.
class GtkWindowTest : public GtkEngineTest {
 protected:
  Result<std::string> run(WebView& view, const std::string& script) {
    std::optional<Result<std::string>> result;
    view.run_script_json(script, [&](Result<std::string> r) { result = std::move(r); });
    EXPECT_TRUE(pump_until([&] { return result.has_value(); }));
    // With no answer within the pump's limit the caller still gets a Result, an error whose text
    // answers() can compare and report.
    return result ? std::move(*result) : Result<std::string>(make_error("no result"));
  }
  // Asks the page until it answers `want`: layout and settings reach the page a few turns of
  // the loop later. Each try runs the loop until its answer arrives.
  bool answers(WebView& view, const std::string& script, const std::string& want,
               std::string& last) {
    for (int attempt = 0; attempt < 500; ++attempt) {
      Result<std::string> r = run(view, script);
      // An error's text takes the place of the answer, so a script that fails is tried again and
      // its last error shows in the test's message.
      last = r.ok() ? r.value() : r.error();
      if (last == want) return true;
    }
    return false;
  }
  // The view belongs to views_, which holds pointers, so the returned reference stays valid when
  // more views are added and ends with views_.clear().
  WebView& loaded_view(Rect bounds) {
    bool loaded = false;
    WebViewOptions options;
    options.bounds = bounds;
    options.initial_url = "https://korvel.localhost/";
    options.scheme_handler = [](const std::string&) { return html_page("<body>x</body>"); };
    options.handlers.on_navigation_completed = [&loaded](const std::string&, bool) { loaded = true; };
    WebView& view = make_view(std::move(options));
    EXPECT_TRUE(pump_until([&] { return loaded; }));
    return view;
  }
};

TEST_F(GtkWindowTest, MinimumSizeBoundsTheInitialSize) {
  int resized = 0;
  WindowOptions options;
  options.title = "small";
  options.width = 200;
  options.height = 100;
  options.min_width = 420;
  options.min_height = 300;
  auto window = platform_->create_window(options, WindowHandlers{[&] { ++resized; }, {}, {}, {}});
  ASSERT_TRUE(window.ok());
  // The first resize report marks the point from which the size is compared; before it the loop
  // has not yet laid the window out.
  ASSERT_TRUE(pump_until([&] { return resized > 0; }));
  const double scale = (*window)->scale_factor();
  // The minimum wins on both axes: 200x100 was asked and 420x300 is expected, which at a scale of
  // 2 reads as 840x600 physical pixels.
  EXPECT_EQ((*window)->client_size(),
            (PixelSize{static_cast<int>(420 * scale), static_cast<int>(300 * scale)}));
}

TEST_F(GtkWindowTest, ClientSizeIsTheInnerSizeInPhysicalPixels) {
  int resized = 0;
  WindowOptions options;
  options.title = "sized";
  options.width = 640;
  options.height = 480;
  auto window = platform_->create_window(options, WindowHandlers{[&] { ++resized; }, {}, {}, {}});
  ASSERT_TRUE(window.ok());
  ASSERT_TRUE(pump_until([&] { return resized > 0; }));
  const double scale = (*window)->scale_factor();
  EXPECT_GT(scale, 0);
  EXPECT_EQ((*window)->client_size(),
            (PixelSize{static_cast<int>(640 * scale), static_cast<int>(480 * scale)}));
  EXPECT_EQ((*window)->title(), "sized");
  (*window)->set_title("renamed");
  EXPECT_EQ((*window)->title(), "renamed");
}

TEST_F(GtkWindowTest, ChildViewsTakeTheirBoundsAndZoom) {
  WebView& view = loaded_view(Rect{10, 20, 300, 200});
  struct Case {
    Rect bounds;
    double zoom;
    const char* viewport;
  };
  // The second and third rows share their bounds, so only the zoom can account for the change from
  // 500x120 to 250x60. The last row also proves that the zoom goes back to 1.
  const Case cases[] = {
      {{10, 20, 300, 200}, 1.0, "[300,200]"},
      {{0, 88, 500, 120}, 1.0, "[500,120]"},
      {{0, 88, 500, 120}, 2.0, "[250,60]"},  // zoom scales CSS pixels
      {{0, 0, 800, 600}, 1.0, "[800,600]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.viewport);
    view.set_bounds(c.bounds);
    view.set_zoom(c.zoom);
    std::string viewport;
    // The script yields a string and the answer arrives as JSON, so the expected text carries its
    // own quotes: "[300,200]" with them, not the bare brackets.
    EXPECT_TRUE(answers(view, "JSON.stringify([innerWidth, innerHeight])",
                        "\"" + std::string(c.viewport) + "\"", viewport))
        << viewport;
  }
}

TEST_F(GtkWindowTest, ExplicitThemesResolveAsAsked) {
  window_->set_theme(ThemePreference::Dark);
  // Read without pumping: the window must know its theme as soon as set_theme returns, even though
  // GTK follows later.
  EXPECT_EQ(window_->effective_theme(), Theme::Dark);
  window_->set_theme(ThemePreference::Light);
  EXPECT_EQ(window_->effective_theme(), Theme::Light);
}

TEST_F(GtkWindowTest, PagesSeeTheProcessColourScheme) {
  WebView& view = loaded_view(Rect{0, 0, 400, 300});
  for (ThemePreference scheme : {ThemePreference::Dark, ThemePreference::Light}) {
    // The page is already loaded, so the change has to reach a live document. Going dark first and
    // light second makes at least one real switch necessary, whatever the scheme was at the start.
    context_->set_preferred_color_scheme(scheme);
    const std::string want = scheme == ThemePreference::Dark ? "true" : "false";
    std::string got;
    EXPECT_TRUE(answers(view, "matchMedia('(prefers-color-scheme: dark)').matches", want, got))
        << got;
  }
}

TEST_F(GtkWindowTest, ExtensionsAreReportedUnsupported) {
  EXPECT_FALSE(context_->extensions_supported());
  const std::string text = "browser extensions are not supported by this engine";
  std::optional<Result<BrowserExtension>> added;
  std::optional<Result<std::vector<BrowserExtension>>> listed;
  std::optional<Result<void>> removed;
  context_->add_extension(dir_, [&](Result<BrowserExtension> r) { added = std::move(r); });
  context_->list_extensions([&](Result<std::vector<BrowserExtension>> r) { listed = std::move(r); });
  context_->remove_extension("abc", [&](Result<void> r) { removed = std::move(r); });
  EXPECT_FALSE(added || listed || removed) << "completions run on a later turn of the loop";
  ASSERT_TRUE(pump_until([&] { return added && listed && removed; }));
  // A success would turn into an empty string here and fail the comparison, and error() is not
  // called on a result that holds a value.
  EXPECT_EQ(added->ok() ? "" : added->error(), text);
  EXPECT_EQ(listed->ok() ? "" : listed->error(), text);
  EXPECT_EQ(removed->ok() ? "" : removed->error(), text);
}

TEST_F(GtkWindowTest, ClearingBrowsingDataForgetsCookies) {
  LocalHttpServer server([](const HttpRequest& request) {
    HttpReply reply{200, {{"Content-Type", "text/html"}}, ""};
    if (request.path == "/set") reply.headers.emplace_back("Set-Cookie", "kvc=1; Max-Age=3600; Path=/");
    // The page's title repeats the Cookie header, which lets the test read what the browser sent.
    // The "c:" prefix keeps the title non-empty without a cookie, as load() waits for a non-empty
    // one.
    reply.body = "<title>c:" + request.header("Cookie") + "</title>";
    return reply;
  });
  std::string title;
  WebViewOptions options;
  options.handlers.on_title_changed = [&](const std::string& t) { title = t; };
  WebView& view = make_view(std::move(options));
  auto load = [&](const std::string& path) {
    // Emptied before navigating; otherwise the previous page's title would end the wait at once.
    title.clear();
    view.navigate(server.url(path));
    EXPECT_TRUE(pump_until([&] { return !title.empty(); }));
    return title;
  };
  load("/set");
  EXPECT_EQ(load("/check"), "c:kvc=1");
  std::optional<bool> cleared;
  context_->clear_browsing_data([&](bool ok) { cleared = ok; });
  ASSERT_TRUE(pump_until([&] { return cleared.has_value(); }));
  EXPECT_TRUE(*cleared);
  // The query gives an address not loaded before, and as the path is not "/set" the reply sets no
  // new cookie. A bare "c:" then means that no cookie was sent.
  EXPECT_EQ(load("/check?again"), "c:");
}

TEST_F(GtkWindowTest, ViewsOutliveTheirWindowSafely) {
  // The application may tear down the window before its web views: later calls on such a view
  // must neither crash nor lose their completions.
  WebView& view = loaded_view(Rect{0, 0, 300, 200});
  // The view stays alive in views_, so from here on the calls reach a view whose window is gone.
  window_.reset();
  view.set_bounds(Rect{0, 0, 100, 100});
  view.set_visible(true);
  view.set_zoom(1.5);
  view.focus();
  view.set_background(Rgba{1, 2, 3, 255});
  view.navigate("https://korvel.localhost/again.html");
  view.reload();
  view.go_back();
  view.go_forward();
  view.stop();
  view.run_script("1");
  EXPECT_FALSE(view.can_go_back());
  EXPECT_FALSE(view.can_go_forward());
  std::optional<Result<std::string>> script;
  std::optional<Result<std::vector<uint8_t>>> snapshot;
  view.run_script_json("1", [&](Result<std::string> r) { script = std::move(r); });
  view.snapshot_jpeg([&](Result<std::vector<uint8_t>> r) { snapshot = std::move(r); });
  // Either outcome will do, a value or an error; what counts is that both completions run.
  EXPECT_TRUE(pump_until([&] { return script && snapshot; }));
  views_.clear();
}

TEST_F(GtkWindowTest, AcceptLanguageArgumentBecomesThePreferredLanguages) {
  LocalHttpServer server([](const HttpRequest&) {
    return HttpReply{200, {{"Content-Type", "text/html"}}, "<title>seen</title>"};
  });
  // The arguments are given when a context is created, so the fixture's context_ cannot serve. The
  // folder lies under dir_ and goes away with it in TearDown.
  auto context = platform_->create_web_context(
      {dir_ + "/Languages", "--disable-features=msWebOOUI,msPdfOOUI --accept-lang=fr-FR,fr;q=0.9,en;q=0.8 --lang=fr", true});
  ASSERT_TRUE(context.ok());
  EXPECT_EQ((*context)->options().browser_args,
            "--disable-features=msWebOOUI,msPdfOOUI --accept-lang=fr-FR,fr;q=0.9,en;q=0.8 --lang=fr")
      << "the text is kept as given";
  std::string title;
  WebViewOptions options;
  options.visible = true;
  options.bounds = Rect{0, 0, 300, 200};
  options.initial_url = server.url("/");
  options.handlers.on_title_changed = [&](const std::string& t) { title = t; };
  // Created directly because make_view would use context_. The view is therefore not in views_,
  // and this test has to destroy it itself.
  auto view = platform_->create_web_view(*window_, **context, std::move(options));
  ASSERT_TRUE(view.ok());
  ASSERT_TRUE(pump_until([&] { return title == "seen"; }));
  const std::vector<HttpRequest> requests = server.requests();
  ASSERT_FALSE(requests.empty());
  std::string languages = requests.front().header("Accept-Language");
  // Lower case on both sides keeps the check independent of how the engine writes the region,
  // fr-FR or fr-fr.
  for (char& c : languages) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // rfind from position 0 can match only at the start, so French must come first in the list.
  EXPECT_EQ(languages.rfind("fr-fr", 0), 0u) << languages;
  EXPECT_NE(languages.find("en"), std::string::npos) << languages;
  view->reset();
  settle_web_context(*platform_, **context);
}

}  // namespace
}  // namespace kv::platform::testing
