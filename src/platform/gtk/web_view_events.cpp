// The engine's signals of one web view, turned into the interface's callbacks with every
// address in its caller form.
#include <strings.h>

#include <algorithm>
#include <utility>

#include "platform/gtk/gtk_web_view.h"
#include "platform/gtk/internal_origin.h"
#include "platform/gtk/key_chord.h"
#include "platform/gtk/loop_waker.h"

namespace kv::platform::gtk {
namespace {

std::string request_uri(WebKitURIRequest* request) {
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

std::string navigation_uri(WebKitPolicyDecision* decision) {
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  return request_uri(webkit_navigation_action_get_request(action));
}

// A response the page cannot show, or one its server marks as an attachment, is saved instead.
bool is_download_response(WebKitResponsePolicyDecision* decision) {
  if (!webkit_response_policy_decision_is_mime_type_supported(decision)) return true;
  WebKitURIResponse* response = webkit_response_policy_decision_get_response(decision);
  SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response);
  const char* disposition =
      headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
  return disposition && strncasecmp(disposition, "attachment", 10) == 0;
}

// The engine shows its error page for every failure but these: a cancelled load (stopped, or
// replaced by a newer one) and a load that became a download.
bool shows_error_page(const GError* error) {
  return !g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) &&
         !g_error_matches(error, WEBKIT_POLICY_ERROR,
                          WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) &&
         !g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
}

}  // namespace

gboolean GtkWebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
  auto* view = static_cast<GtkWebView*>(self);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION:
      view->decide_navigation(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      view->decide_new_window(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      return view->decide_response(decision);
  }
  return FALSE;
}

// The engine reports frame navigations here too and does not say which frame navigates. Frames
// of other pages cannot load the private scheme at all (it is registered display-isolated), so
// the internal navigations offered to the handler are the top frame's.
void GtkWebView::decide_navigation(WebKitPolicyDecision* decision) {
  const std::string uri = navigation_uri(decision);
  if (is_internal_url(uri)) {
    // A real https address of the internal origin: only the top frame's load reports its start and
    // its failure, where it becomes the internal load (on_load_changed, on_load_failed); a frame's
    // goes to the network like any https address and never reaches the internal pages or drives
    // the tab.
    webkit_policy_decision_use(decision);
    return;
  }
  if (has_engine_scheme(uri) && !is_engine_internal_url(uri)) {
    webkit_policy_decision_ignore(decision);  // the private scheme serves one host only
    return;
  }
  const std::string url = from_engine_url(uri);
  if (!handlers_.on_navigation_starting || handlers_.on_navigation_starting(url)) {
    webkit_policy_decision_use(decision);
    return;
  }
  webkit_policy_decision_ignore(decision);
  report_cancelled();
}

// The top frame set out for a real https address of the internal origin: it reaches the internal
// pages instead, as where the engine serves that origin itself. The handler sees the internal
// load that replaces this one, started a turn of the loop later: a load started inside the
// engine's own report of a start does not take.
void GtkWebView::load_internal_instead(const std::string& uri) {
  run_soon([alive = std::weak_ptr<int>(alive_), this, engine_url = to_engine_url(uri)] {
    if (alive.expired()) return;
    webkit_web_view_load_uri(engine(), engine_url.c_str());
  });
}

// A cancelled navigation ends like a failed one, a turn of the loop later, so that a caller
// waiting for the end of a load it started is told; it committed nothing, so no address.
void GtkWebView::report_cancelled() {
  run_soon([alive = std::weak_ptr<int>(alive_), this] {
    if (alive.expired() || !handlers_.on_navigation_completed) return;
    handlers_.on_navigation_completed("", false);
  });
}

void GtkWebView::decide_new_window(WebKitPolicyDecision* decision) {
  const std::string url = from_engine_url(navigation_uri(decision));
  webkit_policy_decision_ignore(decision);  // never a second window
  if (handlers_.on_new_window) handlers_.on_new_window(url);
}

// A script's window.open asks for the new view here, with no policy decision before it: it is a
// new-window request like a link's. No view is given, so the script gets null.
GtkWidget* GtkWebView::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  auto* view = static_cast<GtkWebView*>(self);
  const std::string url = from_engine_url(request_uri(webkit_navigation_action_get_request(action)));
  if (view->handlers_.on_new_window) view->handlers_.on_new_window(url);
  return nullptr;
}

bool GtkWebView::decide_response(WebKitPolicyDecision* decision) {
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return false;
  if (!is_download_response(response)) return false;
  webkit_policy_decision_download(decision);
  return true;
}

void GtkWebView::on_load_changed(WebKitWebView* engine_view, WebKitLoadEvent event, gpointer self) {
  auto* view = static_cast<GtkWebView*>(self);
  const char* uri = webkit_web_view_get_uri(engine_view);
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      view->provisional_ = true;
      if (view->error_page_ == ErrorPage::None) view->failure_reported_ = false;
      if (uri && is_internal_url(uri)) view->load_internal_instead(uri);
      break;
    case WEBKIT_LOAD_REDIRECTED:
      if (uri && is_internal_url(uri)) view->load_internal_instead(uri);
      break;
    case WEBKIT_LOAD_COMMITTED:
      view->provisional_ = false;
      if (view->error_page_ != ErrorPage::None) {
        // The error page stands for the address that failed, as the address bar shows it.
        view->error_page_ = ErrorPage::Shown;
        view->committed_url_ = view->failed_url_;
        if (std::exchange(view->title_after_commit_, false)) on_title(nullptr, nullptr, view);
        break;
      }
      view->committed_url_ = uri ? uri : "";
      if (view->handlers_.on_content_loading) {
        view->handlers_.on_content_loading(from_engine_url(view->committed_url_));
      }
      if (std::exchange(view->title_after_commit_, false)) on_title(nullptr, nullptr, view);
      break;
    case WEBKIT_LOAD_FINISHED:
      view->provisional_ = false;
      if (view->error_page_ == ErrorPage::Shown) {
        view->error_page_done();
        break;
      }
      if (view->error_page_ == ErrorPage::Pending || view->failure_reported_) break;
      if (view->handlers_.on_navigation_completed) {
        view->handlers_.on_navigation_completed(from_engine_url(uri ? uri : ""), true);
      }
      break;
  }
}

gboolean GtkWebView::on_load_failed(WebKitWebView*, WebKitLoadEvent event, gchar* uri, GError* error,
                                    gpointer self) {
  auto* view = static_cast<GtkWebView*>(self);
  // Only the top frame's load failures are reported here. A load of a real https address of the
  // internal origin becomes the internal load (when its start did not already show its address,
  // it fails at the network); either way its end is that load's to report, and no error page.
  if (uri && is_internal_url(uri)) {
    if (!g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
      view->load_internal_instead(uri);
    }
    view->provisional_ = false;
    view->failure_reported_ = true;  // the finish that follows is not a load of its own
    return TRUE;
  }
  view->provisional_ = false;
  // Nothing commits: a title held back belongs to the document still shown.
  if (std::exchange(view->title_after_commit_, false)) on_title(nullptr, nullptr, view);
  if (view->error_page_ != ErrorPage::None) {
    view->error_page_done();  // the error page itself failed or was replaced
    return TRUE;
  }
  if (view->failure_reported_) return FALSE;
  view->failure_reported_ = true;
  view->failed_url_ = uri ? uri : "";
  // The address of the document shown now: the error page stands for the failed address; a load
  // stopped after its commit keeps its own document, which loaded as far as it got; one stopped,
  // replaced or turned into a download before its commit leaves the old document.
  std::string shown;
  bool loaded = false;
  if (shows_error_page(error)) {
    view->error_page_ = ErrorPage::Pending;
    shown = view->failed_url_;
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    shown = view->committed_url_;
    loaded = true;
  }
  if (view->handlers_.on_navigation_completed) {
    view->handlers_.on_navigation_completed(from_engine_url(shown), loaded);
  }
  return FALSE;
}

// How long a navigation waits for the error page at most, should the engine never finish it.
constexpr guint kErrorPageWaitMs = 2000;

void GtkWebView::after_error_page(std::function<void()> action) {
  driver_warmup_->finish();
  if (error_page_ == ErrorPage::None) {
    action();
    return;
  }
  deferred_ = std::move(action);
  if (deferred_timer_) return;
  deferred_timer_ = g_timeout_add(
      kErrorPageWaitMs,
      [](gpointer self) -> gboolean {
        auto* view = static_cast<GtkWebView*>(self);
        view->deferred_timer_ = 0;
        view->error_page_done();
        return G_SOURCE_REMOVE;
      },
      this);
}

void GtkWebView::error_page_done() {
  error_page_ = ErrorPage::None;
  if (deferred_timer_) g_source_remove(std::exchange(deferred_timer_, 0));
  if (auto action = std::exchange(deferred_, nullptr)) action();
}

gboolean GtkWebView::on_key_press(GtkWidget*, GdkEventKey* event, gpointer self) {
  auto* view = static_cast<GtkWebView*>(self);
  const KeyPress press{event->time, event->hardware_keycode, event->keyval};
  auto& passed = view->passed_keys_;
  if (std::find(passed.begin(), passed.end(), press) != passed.end()) return FALSE;  // delivered again
  const std::optional<std::string> chord = key_chord(*event);
  if (!chord) return FALSE;
  if (view->handlers_.on_key_chord(*chord)) return TRUE;
  passed[view->next_passed_key_++ % passed.size()] = press;
  return FALSE;
}

void GtkWebView::on_title(GObject*, GParamSpec*, gpointer self) {
  auto* view = static_cast<GtkWebView*>(self);
  const char* title = webkit_web_view_get_title(view->engine());
  // Reported before the commit, the empty title would read as the title of the page being left.
  if (view->provisional_ && (!title || !*title)) {
    view->title_after_commit_ = true;
    return;
  }
  if (view->handlers_.on_title_changed) view->handlers_.on_title_changed(title ? title : "");
}

// Same-document navigations (fragments, history.pushState) change the address without a new
// commit; during a provisional load the engine's address is not the document's yet.
void GtkWebView::on_uri(GObject*, GParamSpec*, gpointer self) {
  auto* view = static_cast<GtkWebView*>(self);
  if (view->provisional_) return;
  const char* uri = webkit_web_view_get_uri(view->engine());
  if (uri && !view->committed_url_.empty()) view->committed_url_ = uri;
}

void GtkWebView::on_history(WebKitBackForwardList*, gpointer, gpointer, gpointer self) {
  auto* view = static_cast<GtkWebView*>(self);
  if (view->handlers_.on_history_changed) view->handlers_.on_history_changed();
}

void GtkWebView::on_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                            gpointer self) {
  auto* view = static_cast<GtkWebView*>(self);
  if (!view->handlers_.on_message) return;
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // The engine does not say which frame posted; the committed top document stands for it.
  if (!jsc_value_is_string(value)) return;
  GCharPtr body(jsc_value_to_string(value));
  view->handlers_.on_message(from_engine_url(view->committed_url_), body.get());
}

gboolean GtkWebView::on_isolated_message(WebKitUserContentManager*, JSCValue* value,
                                         WebKitScriptMessageReply* reply, gpointer self) {
  auto* view = static_cast<GtkWebView*>(self);
  // Released without a value: the engine then answers the poster's promise with undefined.
  MessageReceipt receipt(webkit_script_message_reply_ref(reply), [](void* held) {
    webkit_script_message_reply_unref(static_cast<WebKitScriptMessageReply*>(held));
  });
  if (!jsc_value_is_object(value)) return TRUE;
  auto href = GRef<JSCValue>::adopt(jsc_value_object_get_property(value, "href"));
  auto body = GRef<JSCValue>::adopt(jsc_value_object_get_property(value, "body"));
  if (!jsc_value_is_string(href.get()) || !jsc_value_is_string(body.get())) return TRUE;
  GCharPtr href_text(jsc_value_to_string(href.get()));
  GCharPtr body_text(jsc_value_to_string(body.get()));
  const std::string source = from_engine_url(href_text.get());
  if (view->handlers_.on_receipted_message) {
    view->handlers_.on_receipted_message(source, body_text.get(), std::move(receipt));
  } else if (view->handlers_.on_message) {
    view->handlers_.on_message(source, body_text.get());
  }
  return TRUE;
}

}  // namespace kv::platform::gtk
