// AppState: the one application record. create_app builds it; the event loop owns it from then
// on. Lives on the event-loop thread: no other thread ever holds a reference to it, workers only
// post UserEvents through `proxy`.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "extensions/catalog.h"
#include "extensions/installed_extension.h"
#include "main/downloads/download_naming.h"
#include "main/extensions/extension_workers.h"
#include "main/loop/event_proxy.h"
#include "main/app/locked_text.h"
#include "platform/platform.h"
#include "store/download_entry.h"
#include "store/settings.h"
#include "store/store.h"
#include "update/release.h"
#include "webauthn/pending_passkey.h"

namespace kv {

// One content tab.
struct Tab {
  std::unique_ptr<platform::WebView> view;
  std::string url;    // the last address the host knows for the tab
  std::string title;  // empty at creation
  uint64_t id = 0;    // from AppState::next_id; never reused
  double zoom = 1.0;
  bool loading = true;
  bool is_private = false;  // never on the reopen stack, in the session, bookmarks or history
  platform::Rgba canvas;    // the web view's background colour as last set
  // Restored in the background: the web view has loaded nothing yet and loads `url` when the
  // tab is first shown, so a large session costs one page, not one web process per tab.
  bool deferred = false;
  // The engine's error page of a failed navigation is shown: its title is not the address's.
  bool error_page = false;
  // The view has shown a document: until then `url` is only the address asked for.
  bool committed = false;
};

// How the UI page covers the tab area.
enum class OverlayMode : uint8_t {
  None = 0,    // the UI web view covers only the bar
  Drawer = 1,  // the UI web view covers the window; the active tab is 400 pixels narrower
  Full = 2,    // the UI web view covers the window; no tab is shown
};

struct AppState {
  AppState() = default;
  AppState(AppState&&) = default;
  AppState& operator=(AppState&&) = default;
  // Releases the web views before the web view environment and the window.
  ~AppState();

  std::unique_ptr<platform::Window> window;
  std::unique_ptr<platform::WebView> ui_view;
  std::vector<Tab> tabs;
  Settings settings;
  // settings.json and session.json existed but were refused at start-up: their next write
  // keeps them as settings.bad and session.bad first.
  bool settings_rejected = false;
  bool session_rejected = false;
  Store store;
  std::vector<DownloadEntry> downloads;
  // Paths chosen for running downloads, shared with every tab's download callbacks.
  std::shared_ptr<DownloadReservations> download_reservations =
      std::make_shared<DownloadReservations>();
  std::vector<std::string> closed_tabs;  // the reopen stack, newest last
  std::vector<Tab> parked_tabs;          // closed tabs whose web views await destruction
  std::unique_ptr<platform::WebContext> web_context;
  EventProxy proxy;
  // Shared with every registration of the internal pages server.
  std::shared_ptr<LockedText> newtab_data = std::make_shared<LockedText>("{}");
  std::string browser_args;
  nlohmann::json update_state = nlohmann::json::object();
  std::optional<Release> pending_release;
  // The version this process installed; later releases must be newer than it.
  std::optional<std::string> installed_update_version;
  std::vector<InstalledExtension> installed_extensions;
  std::map<std::string, std::string> loaded_extensions;  // slug -> extension id in the profile
  std::vector<Entry> catalog;
  std::set<std::string> busy_extensions;
  std::set<std::string> staged_extensions;
  std::unique_ptr<platform::WebView> extension_panel;
  std::optional<std::string> extension_panel_slug;
  std::vector<std::string> queued_installs;
  // How the catalog fetch and the installs start their workers (tests replace them).
  ExtensionWorkers extension_workers;
  std::optional<PendingPasskey> pending_passkey;
  // Whether a user-verifying platform authenticator is available: asked once, at the first tab.
  std::optional<bool> passkey_platform_authenticator;
  std::optional<uint64_t> pending_snapshot;
  CatalogStatus catalog_status = kCatalogIdle;
  std::size_t active = 0;  // index into tabs; meaningful only while tabs is not empty
  uint64_t next_id = 1;    // shared by tab ids and download ids
  uint64_t snapshot_seq = 0;
  double extension_panel_top = 0.0;
  bool fullscreen = false;
  bool ui_ready = false;
  // A page action asked for (by a key in a tab) before the UI page was ready: run once it is,
  // so a key pressed once works once.
  std::string early_page_action;
  bool restart_needed = false;  // never cleared
  bool update_busy = false;
  bool import_busy = false;
  OverlayMode overlay = OverlayMode::None;
  // Set once the browser has begun to end (close, relaunch): no further event is handled, also
  // while the exit waits for the engine to finish clearing browsing data.
  bool exiting = false;

  // The platform the state was built on: windows, web views and the system. Not owned; it
  // outlives the loop.
  platform::Platform* platform = nullptr;
};

}  // namespace kv
