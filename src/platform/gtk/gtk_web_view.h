// One web view of the real backend: a WebKitWebView child of the main window with its own
// user content (the message port and the start-up script), translating the internal origin at
// every address it takes or reports. Lives on the event-loop thread; callbacks run there.
#pragma once

#include <webkit2/webkit2.h>

#include <array>
#include <memory>

#include "platform/gtk/gl_driver_warmup.h"
#include "platform/gtk/gobject_ref.h"
#include "platform/web_view.h"

namespace kv::platform::gtk {

class GtkMainWindow;
class GtkWebContext;

class GtkWebView final : public WebView {
 public:
  // Loads wait for `driver_warmup` to end (gl_driver_warmup.h).
  static Result<std::unique_ptr<WebView>> create(GtkMainWindow& window, GtkWebContext& context,
                                                 std::shared_ptr<GlDriverWarmup> driver_warmup,
                                                 WebViewOptions options);
  ~GtkWebView() override;
  GtkWebView(const GtkWebView&) = delete;
  GtkWebView& operator=(const GtkWebView&) = delete;

  // The live view behind an engine view, or null (not ours, or already destroyed).
  static GtkWebView* from_engine(WebKitWebView* engine_view);

  // Internal-origin request made by this view; `url` is in the caller form.
  SchemeResponse serve_scheme_request(const std::string& url) const;
  const WebViewHandlers& handlers() const { return handlers_; }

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
  std::optional<std::string> current_url() const override;
  bool secure_connection() const override;
  bool can_go_back() const override;
  bool can_go_forward() const override;
  void snapshot_jpeg(std::function<void(Result<std::vector<uint8_t>>)> done) override;

 private:
  GtkWebView(std::shared_ptr<GlDriverWarmup> driver_warmup, WebViewOptions& options);
  WebKitWebView* engine() const { return WEBKIT_WEB_VIEW(widget_.get()); }
  void install_user_content(const WebViewOptions& options);
  void connect_signals();

  // Engine events (web_view_events.cpp).
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  void decide_navigation(WebKitPolicyDecision* decision);
  void decide_new_window(WebKitPolicyDecision* decision);
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  bool decide_response(WebKitPolicyDecision* decision);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer self);
  static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
  static void on_title(GObject*, GParamSpec*, gpointer self);
  static gboolean on_query_tooltip(GtkWidget* widget, gint, gint, gboolean, GtkTooltip*, gpointer self);
  static void on_uri(GObject*, GParamSpec*, gpointer self);
  static void on_history(WebKitBackForwardList*, gpointer, gpointer, gpointer self);
  static void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static gboolean on_isolated_message(WebKitUserContentManager*, JSCValue* value,
                                      WebKitScriptMessageReply* reply, gpointer self);
  void report_cancelled();
  void load_internal_instead(const std::string& uri);
  // Runs `action` now, or once the error page being shown is done (the latest one wins). Every
  // load goes through here, after the GL driver's warm-up.
  void after_error_page(std::function<void()> action);
  void error_page_done();

  std::shared_ptr<GlDriverWarmup> driver_warmup_;
  SchemeHandler scheme_handler_;
  WebViewHandlers handlers_;
  MessageWorld world_;
  GRef<WebKitUserContentManager> content_;
  GRef<GtkWidget> widget_;
  GRef<GCancellable> cancellable_;
  // The committed document's address (engine form); the engine's own "uri" also shows a
  // provisional one while a load has not committed.
  std::string committed_url_;
  bool provisional_ = false;
  // The engine clears the title as the next document commits, just before it reports the
  // commit; that empty title is held back and reported after the commit's report.
  bool title_after_commit_ = false;
  // A failed load is reported when it fails; the engine then shows its error page, a load of
  // its own that asks no policy and is not reported. A navigation asked for meanwhile would be
  // dropped by the engine in favour of the error page, so it waits until that page is done.
  bool failure_reported_ = false;
  bool tooltips_ = true;
  // None; Pending from the failure (the failed load still ends with a FINISHED of its own);
  // Shown from the error page's commit to its FINISHED, which ends the wait.
  enum class ErrorPage { None, Pending, Shown };
  ErrorPage error_page_ = ErrorPage::None;
  std::string failed_url_;
  std::function<void()> deferred_;
  // The last key presses left to the page. The engine hands a press the page did not take back
  // to the window, which delivers it here a second time, possibly after later presses; that one is
  // not a chord of its own.
  struct KeyPress {
    guint32 time = 0;
    guint16 keycode = 0;
    guint keyval = 0;
    bool operator==(const KeyPress&) const = default;
  };
  std::array<KeyPress, 16> passed_keys_{};
  std::size_t next_passed_key_ = 0;
  guint deferred_timer_ = 0;
  // Expires with the view, for work that comes back after a turn of the loop.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kv::platform::gtk
