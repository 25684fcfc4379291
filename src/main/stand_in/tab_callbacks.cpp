// Stand-in for the tab web view callbacks until their own implementation lands: each callback
// posts its event with the least filtering that keeps the loop honest (page messages under 200
// bytes, no internal page but the new-tab page in a tab, downloads kept under the suggested
// path). The internal search redirect, passkey messages and download naming are not here yet.
#include <utility>

#include "main/internal_urls.h"
#include "main/tab_callbacks.h"

namespace kv {

namespace {

constexpr std::size_t kLargestPageMessage = 199;

}  // namespace

platform::WebViewHandlers make_tab_handlers(const TabCallbackContext& context) {
  platform::WebViewHandlers handlers;
  const EventProxy proxy = context.proxy;
  const uint64_t id = context.tab_id;
  const auto last = context.last_navigation;
  handlers.on_message = [proxy, id](const std::string&, const std::string& body) {
    if (body.size() <= kLargestPageMessage) (void)proxy.post(PageMessage{id, body});
  };
  handlers.on_navigation_starting = [last](const std::string& url) {
    last->set(url);
    return !is_internal_origin_url(url) || is_newtab_url(url);
  };
  auto load = [proxy, id, last](const std::string& url, bool loading) {
    (void)proxy.post(UrlChanged{url.empty() ? last->get() : url, id, loading});
  };
  handlers.on_content_loading = [load](const std::string& url) { load(url, true); };
  handlers.on_navigation_completed = [load](const std::string& url, bool) { load(url, false); };
  handlers.on_title_changed = [proxy, id](const std::string& title) {
    (void)proxy.post(TitleChanged{title, id});
  };
  handlers.on_new_window = [proxy](const std::string& url) { (void)proxy.post(OpenInNewTab{url}); };
  handlers.on_download_starting = [proxy, is_private = context.is_private](
                                      const platform::DownloadStart& start) {
    (void)proxy.post(DownloadStarted{start.url, start.suggested_path, is_private});
    return start.suggested_path;
  };
  handlers.on_download_finished = [proxy](const platform::DownloadEnd& end) {
    (void)proxy.post(DownloadFinished{end.url, end.path, end.success});
  };
  handlers.on_history_changed = [proxy, id] { (void)proxy.post(TabStateChanged{id}); };
  return handlers;
}

}  // namespace kv
