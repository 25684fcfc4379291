/*
 * Makes a WebKitWebView, ties its signals to the owner's handlers and turns calls on the view into
 * engine calls. create() sets the order: user content first, then the widget, the back pointer,
 * the signals, the place in the window, and the first load last. Loads and history moves go
 * through after_error_page, which may hold them back, while addresses are converted to the
 * engine's form on the way in and back on the way out. Script and snapshot results arrive later
 * through C callbacks that share one cancellable, which the destructor cancels. Those callbacks
 * work from the engine object and their own data, not from this object.
 */
#include "platform/gtk/gtk_web_view.h"

#include <cmath>

#include "platform/gtk/gtk_web_context.h"
#include "platform/gtk/gtk_window.h"
#include "platform/gtk/internal_origin.h"
#include "platform/gtk/ipc_scripts.h"
#include "platform/gtk/jpeg_snapshot.h"

namespace kv::platform::gtk {
namespace {

// Key of the back pointer from the engine widget to its GtkWebView: create() sets it,
// from_engine() reads it and the destructor clears it. The static keeps the string lookup to one
// time.
GQuark view_quark() {
  static const GQuark quark = g_quark_from_static_string("kv-web-view");
  return quark;
}

// GDK wants channels from 0 to 1, so 255 becomes 1.0 and 51 becomes 0.2.
GdkRGBA to_gdk(Rgba colour) {
  return GdkRGBA{colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a / 255.0};
}

// A null `world` puts the script in the page's own world, any other name in the isolated world of
// that name. Either way it runs at document start, before the page's own scripts.
void add_script(WebKitUserContentManager* content, const std::string& source,
                WebKitUserContentInjectedFrames frames, const char* world) {
  WebKitUserScript* script =
      world ? webkit_user_script_new_for_world(source.c_str(), frames,
                                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                               nullptr, nullptr)
            : webkit_user_script_new(source.c_str(), frames,
                                     WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  // The manager holds its own reference once the script is added, so the one from the constructor
  // is given up here.
  webkit_user_script_unref(script);
}

}  // namespace

// Moves the scheme handler and the event handlers out of `options`, so create() must not read
// those two afterwards; the other fields stay usable. The widget is not made here, and engine()
// has nothing to return until create() sets widget_.
GtkWebView::GtkWebView(std::shared_ptr<GlDriverWarmup> driver_warmup, WebViewOptions& options)
    : driver_warmup_(std::move(driver_warmup)),
      scheme_handler_(std::move(options.scheme_handler)),
      handlers_(std::move(options.handlers)),
      world_(options.message_world),
      content_(GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new())),
      cancellable_(GRef<GCancellable>::adopt(g_cancellable_new())) {}

Result<std::unique_ptr<WebView>> GtkWebView::create(GtkMainWindow& window, GtkWebContext& context,
                                                    std::shared_ptr<GlDriverWarmup> driver_warmup,
                                                    WebViewOptions options) {
  // The constructor is private, so std::make_unique could not call it.
  std::unique_ptr<GtkWebView> view(new GtkWebView(std::move(driver_warmup), options));
  view->install_user_content(options);

  auto settings = GRef<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), options.devtools);
  // Scripts cannot open windows by themselves; a window that follows from a user's action still
  // reaches on_create.
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  // A lightweight view gives up the page cache, WebGL, Web Audio and media playback.
  if (options.lightweight) {
    webkit_settings_set_enable_page_cache(settings.get(), FALSE);
    webkit_settings_set_enable_webgl(settings.get(), FALSE);
    webkit_settings_set_enable_webaudio(settings.get(), FALSE);
    webkit_settings_set_enable_media(settings.get(), FALSE);
  }

  // The context and the content manager can only be given at construction, which is why
  // install_user_content has to run before this point.
  GtkWidget* widget = GTK_WIDGET(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context.engine_context(options.private_mode),
      "user-content-manager", view->content_.get(), "settings", settings.get(), nullptr));
  if (!widget) return make_error("the web view could not be made");
  view->widget_ = GRef<GtkWidget>::adopt(widget);
  // Set before the signals and the first load, so from_engine() already finds this view when the
  // engine starts to call back.
  g_object_set_qdata(G_OBJECT(widget), view_quark(), view.get());
  view->connect_signals();

  // The engine has one colour scheme for the whole process (see DesktopTheme).
  context.theme().apply(options.color_scheme);
  view->set_background(options.background);
  window.add_child(widget, options.bounds);
  gtk_widget_set_visible(widget, options.visible);
  // Comes last, so that the first load finds its signal handlers connected and the widget in the
  // window. An empty address leaves the view without a document.
  if (!options.initial_url.empty()) view->navigate(options.initial_url);
  return std::unique_ptr<WebView>(std::move(view));
}

GtkWebView::~GtkWebView() {
  // A source still waiting in the loop must not fire for a view that is gone.
  if (deferred_timer_) g_source_remove(deferred_timer_);
  // Scripts and snapshots still under way end with a cancellation error. Their callbacks run later
  // from the loop, when this object no longer exists.
  g_cancellable_cancel(cancellable_.get());
  GObject* widget = G_OBJECT(widget_.get());
  g_object_set_qdata(widget, view_quark(), nullptr);
  // The handlers carry `this` as plain data, so they are cut off before gtk_widget_destroy, which
  // can itself emit signals. The history list and the content manager are separate objects and
  // need a disconnect each; the list is reached through the engine view and so must be handled
  // while that is alive.
  g_signal_handlers_disconnect_by_data(widget, this);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(engine()), this);
  g_signal_handlers_disconnect_by_data(content_.get(), this);
  gtk_widget_destroy(widget_.get());
}

GtkWebView* GtkWebView::from_engine(WebKitWebView* engine_view) {
  if (!engine_view) return nullptr;
  return static_cast<GtkWebView*>(g_object_get_qdata(G_OBJECT(engine_view), view_quark()));
}

void GtkWebView::install_user_content(const WebViewOptions& options) {
  WebKitUserContentManager* content = content_.get();
  // In the page's world the port goes into every frame, while the start-up script runs only in the
  // top document. The port is added first so that the start-up script can already use it.
  if (world_ == MessageWorld::Page) {
    webkit_user_content_manager_register_script_message_handler(content, kIpcHandlerName);
    add_script(content, page_world_ipc_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, nullptr);
    if (options.startup_script) {
      add_script(content, *options.startup_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, nullptr);
    }
  } else {
    // Only scripts of the named world see this handler; the page and its frames cannot post.
    // Each message is answered once the host is done with it (MessageReceipt).
    webkit_user_content_manager_register_script_message_handler_with_reply(
        content, kIpcHandlerName, kIsolatedWorldName);
    // Two scripts in one world, the port first: a start-up script that fails to parse leaves
    // the port in place.
    add_script(content, isolated_world_ipc_script(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
               kIsolatedWorldName);
    if (options.startup_script) {
      add_script(content, *options.startup_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                 kIsolatedWorldName);
    }
    // This script runs beside the page's own code and has no message handler there, since the
    // handler was registered for the named world only. The option is read only for isolated views;
    // in the other mode the start-up script already runs in the page's world.
    if (options.page_world_script) {
      add_script(content, *options.page_world_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                 nullptr);
    }
  }
  // No view uses the manager yet, so no message can slip in between registering the name and
  // connecting here. The signal detail after the two colons limits the callback to this handler
  // name, and the variant with a reply is a different signal with a different callback signature.
  if (world_ == MessageWorld::Page) {
    const std::string signal = std::string("script-message-received::") + kIpcHandlerName;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(&GtkWebView::on_message), this);
  } else {
    const std::string signal = std::string("script-message-with-reply-received::") + kIpcHandlerName;
    g_signal_connect(content, signal.c_str(), G_CALLBACK(&GtkWebView::on_isolated_message), this);
  }
}

void GtkWebView::connect_signals() {
  GtkWidget* widget = widget_.get();
  g_signal_connect(widget, "decide-policy", G_CALLBACK(&GtkWebView::on_decide_policy), this);
  g_signal_connect(widget, "create", G_CALLBACK(&GtkWebView::on_create), this);
  // Before the engine's own handler, so the chords act whichever frame has the keyboard.
  if (handlers_.on_key_chord) {
    // Connected only when someone wants chords; otherwise key presses go straight to the engine.
    g_signal_connect(widget, "key-press-event", G_CALLBACK(&GtkWebView::on_key_press), this);
  }
  g_signal_connect(widget, "load-changed", G_CALLBACK(&GtkWebView::on_load_changed), this);
  g_signal_connect(widget, "load-failed", G_CALLBACK(&GtkWebView::on_load_failed), this);
  g_signal_connect(widget, "notify::title", G_CALLBACK(&GtkWebView::on_title), this);
  g_signal_connect(widget, "notify::uri", G_CALLBACK(&GtkWebView::on_uri), this);
  g_signal_connect(widget, "query-tooltip", G_CALLBACK(&GtkWebView::on_query_tooltip), this);
  // History changes are announced by the list object, not by the widget, so the destructor has to
  // disconnect from it separately.
  g_signal_connect(webkit_web_view_get_back_forward_list(engine()), "changed",
                   G_CALLBACK(&GtkWebView::on_history), this);
}

// A view made without a scheme handler answers each internal request with a plain 404.
SchemeResponse GtkWebView::serve_scheme_request(const std::string& url) const {
  if (!scheme_handler_) return SchemeResponse{404, {{"content-type", "text/plain"}}, "Not found"};
  return scheme_handler_(url);
}

void GtkWebView::set_bounds(const Rect& bounds) { GtkMainWindow::set_child_bounds(widget_.get(), bounds); }

void GtkWebView::set_visible(bool visible) { gtk_widget_set_visible(widget_.get(), visible); }

void GtkWebView::set_zoom(double factor) {
  // NaN, infinity, zero and negative factors are ignored and the present zoom stays. A factor of
  // 1.25 shows the page at 125 percent.
  if (std::isfinite(factor) && factor > 0) webkit_web_view_set_zoom_level(engine(), factor);
}

void GtkWebView::focus() { gtk_widget_grab_focus(widget_.get()); }

void GtkWebView::set_background(Rgba colour) {
  const GdkRGBA rgba = to_gdk(colour);
  webkit_web_view_set_background_color(engine(), &rgba);
}

void GtkWebView::set_tooltips(bool shown) {
  if (tooltips_ == shown) return;
  tooltips_ = shown;
  // GTK asks again at once and hides a tooltip that is no longer given.
  gtk_widget_trigger_tooltip_query(widget_.get());
}

// Runs before the engine's own handler, which shows the last title it found under the pointer
// even after the page removed it (the engine looks again only when the pointer moves).
gboolean GtkWebView::on_query_tooltip(GtkWidget* widget, gint, gint, gboolean, GtkTooltip*, gpointer self) {
  // FALSE without stopping the emission lets the engine's own handler decide on the tooltip.
  if (static_cast<GtkWebView*>(self)->tooltips_) return FALSE;
  // Keeps the engine's handler from running, so the FALSE below is the final answer and GTK shows
  // nothing.
  g_signal_stop_emission_by_name(widget, "query-tooltip");
  return FALSE;
}

void GtkWebView::open_devtools() {
  // The setting is fixed from options.devtools in create(), so a view made without it ignores this
  // call.
  if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(engine()))) return;
  webkit_web_inspector_show(webkit_web_view_get_inspector(engine()));
}

void GtkWebView::navigate(const std::string& url) {
  // The address is converted and copied now, because the action may run after the caller's string
  // is gone.
  after_error_page([this, engine_url = to_engine_url(url)] {
    webkit_web_view_load_uri(engine(), engine_url.c_str());
  });
}

void GtkWebView::reload() {
  after_error_page([this] { webkit_web_view_reload(engine()); });
}
// Waits like navigate(). If reload() and then go_back() are called while an error page is being
// shown, only go_back() runs, as the later action replaces the earlier one.
void GtkWebView::go_back() {
  after_error_page([this] { webkit_web_view_go_back(engine()); });
}
void GtkWebView::go_forward() {
  after_error_page([this] { webkit_web_view_go_forward(engine()); });
}
// Does not wait for an error page: it acts on the engine's present load at once.
void GtkWebView::stop() { webkit_web_view_stop_loading(engine()); }

void GtkWebView::run_script(const std::string& script) {
  // The first null is the world name, so the script runs in the page's own world even when the
  // view's messages use the isolated one. The length is passed along, so the engine does not look
  // for a terminating zero.
  webkit_web_view_evaluate_javascript(
      engine(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
      cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer) {
        GErrorPtr error;
        // The finish call hands over a reference to the result, which is dropped unread; a script
        // error is dropped too.
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, ErrorSlot(error));
        if (value) g_object_unref(value);
      },
      nullptr);
}

void GtkWebView::run_script_json(const std::string& script,
                                 std::function<void(Result<std::string>)> done) {
  using Done = std::function<void(Result<std::string>)>;
  webkit_web_view_evaluate_javascript(
      engine(), script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
      cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        // The C callback carries one pointer, so the std::function travels on the heap. Taking it
        // back here frees it on each of the return paths below.
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        GErrorPtr error;
        auto value = GRef<JSCValue>::adopt(webkit_web_view_evaluate_javascript_finish(
            WEBKIT_WEB_VIEW(source), result, ErrorSlot(error)));
        if (!value) {
          // A value with no transferable form (a function, a symbol) reads as null, as its
          // JSON text would.
          if (error && g_error_matches(error.get(), WEBKIT_JAVASCRIPT_ERROR,
                                       WEBKIT_JAVASCRIPT_ERROR_INVALID_RESULT)) {
            if (*done) (*done)(std::string("null"));
            return;
          }
          // A cancelled call ends here as well, possibly after the view was destroyed, so `done`
          // must not count on the view being alive.
          if (*done) (*done)(make_error(error ? error->message : "the script failed"));
          return;
        }
        // undefined, functions and symbols have no JSON form; they read as null.
        GCharPtr json(jsc_value_is_undefined(value.get()) ? nullptr
                                                          : jsc_value_to_json(value.get(), 0));
        // The result is JSON text, not the bare value: 1 + 1 gives 2, and a string comes with its
        // quotes.
        if (*done) (*done)(std::string(json ? json.get() : "null"));
      },
      new Done(std::move(done)));
}

std::optional<std::string> GtkWebView::current_url() const {
  // Nothing has committed yet. An address that is still loading is not reported here.
  if (committed_url_.empty()) return std::nullopt;
  return from_engine_url(committed_url_);
}

// The engine keeps the certificate of the committed main resource; the error page of a refused
// certificate is a document of its own without one.
bool GtkWebView::secure_connection() const {
  GTlsCertificate* certificate = nullptr;
  GTlsCertificateFlags errors = static_cast<GTlsCertificateFlags>(0);
  // All three must hold: the engine has TLS details, there is a certificate, and no error flag is
  // set. A page over plain HTTP fails the first test, an accepted but expired certificate the
  // last.
  return webkit_web_view_get_tls_info(engine(), &certificate, &errors) && certificate != nullptr &&
         errors == 0;
}

bool GtkWebView::can_go_back() const { return webkit_web_view_can_go_back(engine()); }
bool GtkWebView::can_go_forward() const { return webkit_web_view_can_go_forward(engine()); }

void GtkWebView::snapshot_jpeg(std::function<void(Result<std::vector<uint8_t>>)> done) {
  using Done = std::function<void(Result<std::vector<uint8_t>>)>;
  // Takes only the part of the page now visible in the view, not the whole document. The callback
  // owns `done` in the same way as in run_script_json.
  webkit_web_view_get_snapshot(
      engine(), WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, cancellable_.get(),
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        GErrorPtr error;
        cairo_surface_t* surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, ErrorSlot(error));
        if (!surface) {
          if (*done) (*done)(make_error(error ? error->message : "no snapshot"));
          return;
        }
        // The surface belongs to this callback and must outlive the encoding, so it is released
        // only afterwards. An encoding error reaches `done` unchanged, as the Result it already
        // is.
        Result<std::vector<uint8_t>> jpeg = encode_jpeg(surface);
        cairo_surface_destroy(surface);
        if (*done) (*done)(std::move(jpeg));
      },
      new Done(std::move(done)));
}

}  // namespace kv::platform::gtk
