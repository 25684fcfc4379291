// Room extensions: the extension store's glue between AppState, its events and the extensions
// module.
//
// The extension subsystem's side on the event-loop thread: the start-up housekeeping of the
// Extensions folder, loading installed extensions into the profile, and the handling of the
// catalog and install events.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "main/app/app_state.h"

namespace kv {

// Pending removals (".removed"), then staged packages (".staging") moved into place. Never fails.
void extensions_startup_housekeeping(const std::string& local_data_folder);
// The slugs of ".queue", in file order. The file stays; each slug leaves it when its install
// ended (remove_from_install_queue), so a browser killed before keeps the user's choice.
std::vector<std::string> read_install_queue(const std::string& local_data_folder);
void remove_from_install_queue(const std::string& local_data_folder, const std::string& slug);
// The installed extensions, sorted by slug.
std::vector<InstalledExtension> list_installed_extensions(const std::string& local_data_folder);
// Adds the folder to the web view profile; the outcome arrives as ExtensionLoaded.
void load_extension_into_profile(AppState& state, const std::string& slug, const std::string& folder);
void push_extensions_state(AppState& state);
void fetch_extension_catalog(AppState& state);

// The UI page's extension commands. An install waits for the catalog when there is none yet.
void request_extension_install(AppState& state, const std::string& slug);
// Writes ".queue" with the valid slugs for the start after a relaunch; nothing when none is valid.
void write_install_queue(const std::string& local_data_folder, const std::vector<std::string>& slugs);
// "extRemove": every accepted removal ends in one ExtensionRemoved.
void uninstall_extension(AppState& state, const std::string& slug);
// "extOpen": the extension's page at `url`, or its popup when `url` is empty, in the side panel
// from `top` down.
void show_extension_page(AppState& state, const std::string& slug, const std::string& url, double top);
void close_extension_page(AppState& state);
// The loaded extension whose page `url` is; none for any other address.
std::optional<std::string> extension_slug_for_url(const AppState& state, const std::string& url);

void handle_catalog_loaded(AppState& state, CatalogLoaded event);
void handle_extension_install_done(AppState& state, ExtensionInstallDone event);
void handle_extension_loaded(AppState& state, ExtensionLoaded event);
void handle_extension_removed(AppState& state, ExtensionRemoved event);

}  // namespace kv
