// UserEvent: everything that reaches the event loop besides window events. Web-view callbacks
// and worker threads post one through the event-loop proxy; handle_user_event consumes it on the
// loop thread. The variant index is the event's tag (0 to 26).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "extensions/catalog.h"
#include "import/import_source.h"
#include "update/executable_replacement.h"
#include "update/release.h"

namespace kv {

// 0: a message of the UI page (JSON of one object), or of an extension page in the side panel.
struct UiMessage {
  std::string text;
};
// 1: a small message of a content tab's page hook.
struct PageMessage {
  uint64_t tab_id = 0;
  std::string body;
};
// 2: a passkey request of a content page.
struct WebAuthnRequest {
  uint64_t tab_id = 0;
  std::string url;  // address of the posting page
  std::string message;
  // The web view's receipt (platform::MessageReceipt): the page's relay counts the request in
  // flight until the event is handled and this goes.
  std::shared_ptr<void> receipt;
};
// 3: the reply of a passkey operation for the page of `origin`.
struct WebAuthnResult {
  std::string origin;
  nlohmann::json reply;
  uint64_t tab_id = 0;
  uint64_t request_id = 0;
};
// 4: a tab's document started (loading) or finished loading.
struct UrlChanged {
  std::string url;
  uint64_t tab_id = 0;
  bool loading = false;
  // The navigation failed and the engine's error page stands for `url`: no document of it loaded.
  bool failed = false;
};
// 5
struct TitleChanged {
  std::string title;
  uint64_t tab_id = 0;
};
// 6: the query of a cancelled navigation to the internal search address.
struct SearchRequested {
  std::string query;
  uint64_t tab_id = 0;
};
// 7: a page asked for a new window.
struct OpenInNewTab {
  std::string url;
};
// 8
struct DownloadStarted {
  std::string url;
  std::string path;
  bool is_private = false;
  uint64_t key = 0;  // the engine's key of this download, the same at its end
};
// 9
struct DownloadFinished {
  std::string url;
  std::optional<std::string> path;
  bool success = false;
  uint64_t key = 0;  // matches the DownloadStarted of the same download
};
// 10: at most 8 remote suggestions for request `seq`.
struct SuggestionsReady {
  std::vector<std::string> suggestions;
  uint64_t seq = 0;
};
// 11
struct FindResult {
  uint32_t count = 0;  // at most 9,999
  bool found = false;
};
// 12: 400 ms after a tab closed; destroys the parked web views.
struct DeferredTick {};
// 13
struct UpdateCheckTick {};
// 14: an error text, no newer release (nullopt), or the release.
struct UpdateCheckResult {
  Result<std::optional<Release>> result;
};
// 15
struct UpdateProgress {
  uint64_t received = 0;
  uint64_t total = 0;
};
// 16: the version now at the executable's path, or the error text.
struct UpdateInstalled {
  Result<Replacement> result;
};
// 17: the site-information object for the page.
struct SiteInfoReady {
  nlohmann::json info;
};
// 18: addresses forwarded by a second start (possibly none).
struct OpenFromSecondInstance {
  std::vector<std::string> urls;
};
// 19
struct CatalogLoaded {
  Result<std::vector<Entry>> entries;
};
// 20
struct ExtensionInstallDone {
  std::string slug;
  Result<void> result;
  bool update = false;
};
// 21: the extension id in the web view profile, or an error text.
struct ExtensionLoaded {
  std::string slug;
  Result<std::string> id;
};
// 22
struct ExtensionRemoved {
  std::string slug;
};
// 23: a tab's back/forward list changed.
struct TabStateChanged {
  uint64_t tab_id = 0;
};
// 24: the JPEG of snapshot request `seq`, or none when it failed.
struct SnapshotCaptured {
  std::optional<std::vector<uint8_t>> jpeg;
  uint64_t seq = 0;
};
// 25
struct ImportSourcesFound {
  std::vector<ImportSource> sources;
};
// 26
struct ImportDone {
  Result<ImportResult> result;
};

using UserEvent =
    std::variant<UiMessage, PageMessage, WebAuthnRequest, WebAuthnResult, UrlChanged, TitleChanged,
                 SearchRequested, OpenInNewTab, DownloadStarted, DownloadFinished, SuggestionsReady,
                 FindResult, DeferredTick, UpdateCheckTick, UpdateCheckResult, UpdateProgress,
                 UpdateInstalled, SiteInfoReady, OpenFromSecondInstance, CatalogLoaded,
                 ExtensionInstallDone, ExtensionLoaded, ExtensionRemoved, TabStateChanged,
                 SnapshotCaptured, ImportSourcesFound, ImportDone>;

static_assert(std::variant_size_v<UserEvent> == 27);

}  // namespace kv
