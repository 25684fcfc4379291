// The callbacks of one content tab's web view. Each turns the engine's report into a UserEvent
// posted through its own copy of the proxy; the navigation callback decides on the spot which
// addresses a tab may open, and the download callback chooses the file's path.
#include "main/tabs/tab_callbacks.h"

#include <ctime>
#include <filesystem>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/text/utf8.h"
#include "base/url/url.h"
#include "main/app/internal_urls.h"
#include "main/tabs/tabs.h"
#include "main/ui/browser_actions.h"

namespace kv {
namespace {

constexpr std::string_view kPasskeyPrefix = "{\"k\":\"webauthn\"";
constexpr std::size_t kLargestPasskeyMessage = 262143;
constexpr std::size_t kLargestPageMessage = 199;

// A passkey request keeps its receipt until the loop has handled it, which bounds what the
// page's relay has on its way here; the page hook's messages need none.
void on_page_message(const TabCallbackContext& context, const std::string& source_url,
                     const std::string& body, platform::MessageReceipt receipt) {
  if (context.passkeys && body.compare(0, kPasskeyPrefix.size(), kPasskeyPrefix) == 0 &&
      body.size() <= kLargestPasskeyMessage) {
    (void)context.proxy.post(WebAuthnRequest{context.tab_id, source_url, body, std::move(receipt)});
    return;
  }
  if (body.size() <= kLargestPageMessage) (void)context.proxy.post(PageMessage{context.tab_id, body});
}

// Allows or cancels a top-frame navigation. The new-tab page's search form arrives here as an
// internal search address, which becomes a search in the same tab.
bool on_navigation(const TabCallbackContext& context, const std::string& url) {
  if (url.compare(0, kInternalSearchPrefix.size(), kInternalSearchPrefix) == 0) {
    (void)context.proxy.post(SearchRequested{internal_search_query(url), context.tab_id});
    return false;
  }
  // A content tab may show no internal page but the new-tab page.
  if (is_internal_origin_url(url)) return is_newtab_url(url);
  return true;
}

std::string on_download_start(const TabCallbackContext& context,
                              const platform::DownloadStart& start) {
  std::error_code ignored;
  std::filesystem::create_directories(context.downloads_dir, ignored);
  static const DownloadReservations kNoReservations;
  const DownloadReservations& reservations = context.reservations ? *context.reservations : kNoReservations;
  std::string path = choose_download_path(context.downloads_dir, start.url, start.suggested_path,
                                          reservations, static_cast<int64_t>(std::time(nullptr)));
  if (context.reservations) context.reservations->reserve(start.key, path);
  (void)context.proxy.post(DownloadStarted{start.url, path, context.is_private, start.key});
  return path;
}

void on_download_end(const TabCallbackContext& context, const platform::DownloadEnd& end) {
  if (context.reservations) context.reservations->release(end.key);
  (void)context.proxy.post(DownloadFinished{end.url, end.path, end.success, end.key});
}

}  // namespace

std::string internal_search_query(std::string_view url) {
  std::string_view query = url.substr(std::min(url.size(), kInternalSearchPrefix.size()));
  query = query.substr(0, query.find('&'));
  std::string spaced(query);
  for (char& c : spaced) {
    if (c == '+') c = ' ';
  }
  std::string decoded = url::percent_decode(spaced);
  return text::is_valid_utf8(decoded) ? decoded : std::string();
}

platform::WebViewHandlers make_tab_handlers(const TabCallbackContext& context) {
  platform::WebViewHandlers handlers;
  const EventProxy proxy = context.proxy;
  const uint64_t id = context.tab_id;
  handlers.on_receipted_message = [context](const std::string& source, const std::string& body,
                                             platform::MessageReceipt receipt) {
    on_page_message(context, source, body, std::move(receipt));
  };
  handlers.on_navigation_starting = [context](const std::string& url) {
    return on_navigation(context, url);
  };
  // A load reported without an address committed no document (refused, cancelled, or turned into
  // a download): the tab keeps the address of what it shows. The last navigation address must not
  // stand in for it, or a refused address or a download would become the tab's address, title,
  // history and session.
  auto load = [proxy, id](const std::string& url, bool loading, bool failed) {
    (void)proxy.post(UrlChanged{url, id, loading, failed});
  };
  handlers.on_content_loading = [load](const std::string& url) { load(url, true, false); };
  handlers.on_navigation_completed = [load](const std::string& url, bool success) {
    load(url, false, !success && !url.empty());
  };
  // The chords are caught before the page, wherever its keyboard is (a frame of another site
  // included); they reach the loop as the page hook's key messages.
  handlers.on_key_chord = [proxy, id](const std::string& chord) {
    const std::optional<ChordAction> found = chord_action(chord);
    if (!found) return false;
    (void)proxy.post(PageMessage{id, nlohmann::json{{"k", "key"}, {"a", found->action}}.dump()});
    return found->keep_from_page;
  };
  handlers.on_title_changed = [proxy, id](const std::string& title) {
    (void)proxy.post(TitleChanged{title, id});
  };
  handlers.on_new_window = [proxy](const std::string& url) { (void)proxy.post(OpenInNewTab{url}); };
  handlers.on_download_starting = [context](const platform::DownloadStart& start) {
    return on_download_start(context, start);
  };
  handlers.on_download_finished = [context](const platform::DownloadEnd& end) {
    on_download_end(context, end);
  };
  handlers.on_history_changed = [proxy, id] { (void)proxy.post(TabStateChanged{id}); };
  return handlers;
}

}  // namespace kv
