/*
 * Owns the engine contexts that web views are made in and gives each the same set-up through
 * prepare(). Requests for the internal scheme arrive at one static callback, which finds the
 * asking view, lets its handler answer and passes the reply to the engine. The normal context is
 * built in the constructor and the private one on first demand, so work that covers both has to
 * check whether the second exists. Extension calls change nothing and end in an error.
 */
#include "platform/gtk/gtk_web_context.h"

#include <memory>

#include "platform/gtk/browser_args.h"
#include "platform/gtk/download_tracking.h"
#include "platform/gtk/gtk_web_view.h"
#include "platform/gtk/internal_origin.h"
#include "platform/gtk/loop_waker.h"
#include "platform/gtk/scheme_response.h"

namespace kv::platform::gtk {
namespace {

constexpr const char* kNoExtensions = "browser extensions are not supported by this engine";

// Several views share a context, so each request goes to the handler of the view that made it.
// Nothing here refers to the GtkWebContext: an engine context may outlive it while views live.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // from_engine gives null once the view has been destroyed, so a request that arrives late gets a
  // not-found answer instead of reaching a dead handler.
  GtkWebView* view = GtkWebView::from_engine(webkit_uri_scheme_request_get_web_view(request));
  if (!uri || !view || !is_engine_internal_url(uri)) {
    answer_not_found(request);
    return;
  }
  // A request never carries the fragment, as over HTTP; the engine leaves it on the URI.
  std::string url = from_engine_url(uri);
  // For an address ending in /app.js#top the handler is asked for /app.js; without a fragment the
  // string stays whole.
  if (const size_t hash = url.find('#'); hash != std::string::npos) url.resize(hash);
  answer_scheme_request(request, view->serve_scheme_request(url));
}

GRef<WebKitWebContext> make_persistent_context(const std::string& folder) {
  // For the folder /home/u/data the cache goes to /home/u/data/Cache and the cookies to
  // /home/u/data/cookies.sqlite. An empty folder has to leave here, since the same joins would
  // give paths at the file-system root.
  if (folder.empty()) return GRef<WebKitWebContext>::adopt(webkit_web_context_new());
  const std::string cache = folder + "/Cache";
  auto manager = GRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new(
      "base-data-directory", folder.c_str(), "base-cache-directory", cache.c_str(), nullptr));
  const std::string cookies = folder + "/cookies.sqlite";
  // Set before the context exists, so no view can load anything ahead of it. Without this call
  // WebKitGTK keeps cookies in memory only.
  webkit_cookie_manager_set_persistent_storage(
      webkit_website_data_manager_get_cookie_manager(manager.get()), cookies.c_str(),
      WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  return GRef<WebKitWebContext>::adopt(
      webkit_web_context_new_with_website_data_manager(manager.get()));
}

}  // namespace

GtkWebContext::GtkWebContext(DesktopTheme& theme, WebContextOptions options)
    : theme_(theme), options_(std::move(options)) {
  // Reads options_ and not the parameter, which has been moved from by now.
  normal_ = make_persistent_context(options_.user_data_folder);
  prepare(normal_.get());
}

WebKitWebContext* GtkWebContext::engine_context(bool private_mode) {
  if (!private_mode) return normal_.get();
  if (!private_) {
    private_ = GRef<WebKitWebContext>::adopt(webkit_web_context_new_ephemeral());
    // Prepared before it is handed out, because the scheme must be registered by the time a page
    // of this context asks for it.
    prepare(private_.get());
  }
  return private_.get();
}

void GtkWebContext::prepare(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kEngineScheme, &on_scheme_request, nullptr,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kEngineScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kEngineScheme);
  // Only documents of the scheme itself may show or frame its pages: a web page can neither load
  // them in a frame nor navigate to them, whatever headers they carry.
  webkit_security_manager_register_uri_scheme_as_display_isolated(security, kEngineScheme);

  const std::vector<std::string> languages = accept_languages(options_.browser_args);
  if (!languages.empty()) {
    // Holds borrowed pointers into `languages`, which must stay unchanged until the call below
    // returns; the final null marks the end of the array.
    std::vector<const char*> list;
    for (const std::string& language : languages) list.push_back(language.c_str());
    list.push_back(nullptr);
    webkit_web_context_set_preferred_languages(context, list.data());
  }
  connect_download_tracking(context);
}

void GtkWebContext::set_preferred_color_scheme(ThemePreference scheme) { theme_.apply(scheme); }

void GtkWebContext::clear_browsing_data(std::function<void(bool ok)> done) {
  struct Pending {
    int left = 0;
    bool ok = true;
    std::function<void(bool)> done;
  };
  auto* pending = new Pending{0, true, std::move(done)};
  std::vector<WebKitWebContext*> contexts{normal_.get()};
  if (private_) contexts.push_back(private_.get());
  // The count is complete before the first clear starts, so it cannot reach zero early. With both
  // contexts it goes 2, 1, 0 and the last completion alone reports; one failed clear is enough to
  // report false.
  pending->left = static_cast<int>(contexts.size());
  for (WebKitWebContext* context : contexts) {
    webkit_website_data_manager_clear(
        webkit_web_context_get_website_data_manager(context), WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          auto* state = static_cast<Pending*>(data);
          GErrorPtr error;
          if (!webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source),
                                                        result, ErrorSlot(error))) {
            state->ok = false;
          }
          if (--state->left > 0) return;
          // The last completion takes ownership, so the state is freed after `done` returns. The
          // callback uses nothing of the GtkWebContext itself.
          std::unique_ptr<Pending> owned(state);
          if (owned->done) owned->done(owned->ok);
        },
        pending);
  }
}

void GtkWebContext::add_extension(const std::string&,
                                  std::function<void(Result<BrowserExtension>)> done) {
  // `done` is moved into the task because the parameter ends with this call. The task captures
  // nothing else, so it does not depend on this object.
  run_soon([done = std::move(done)] {
    if (done) done(make_error(kNoExtensions));
  });
}

void GtkWebContext::list_extensions(
    std::function<void(Result<std::vector<BrowserExtension>>)> done) {
  run_soon([done = std::move(done)] {
    if (done) done(make_error(kNoExtensions));
  });
}

void GtkWebContext::remove_extension(const std::string&, std::function<void(Result<void>)> done) {
  run_soon([done = std::move(done)] {
    if (done) done(make_error(kNoExtensions));
  });
}

}  // namespace kv::platform::gtk
