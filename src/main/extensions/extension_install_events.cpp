// Installs on the loop thread: a request installs now or waits for the catalog, the worker runs
// one install per slug, and its completion stages an update or moves a fresh install into place
// and loads it.
#include <algorithm>

#include "extensions/catalog/catalog_choice.h"
#include "extensions/folder/extension_scan.h"
#include "extensions/folder/housekeeping.h"
#include "extensions/slug.h"
#include "main/app/data_folders.h"
#include "main/extensions/extension_events.h"
#include "main/extensions/extension_installs.h"
#include "main/ui/ui_channel.h"

namespace kv {

namespace {

ExtensionsFolder folder_of(const AppState& state) {
  return extensions_folder(local_data_folder(state.platform->system()));
}

bool is_installed(const AppState& state, const std::string& slug) {
  return std::any_of(state.installed_extensions.begin(), state.installed_extensions.end(),
                     [&](const InstalledExtension& e) { return e.slug == slug; });
}

// A fresh install goes into place and into the profile at once.
void activate_fresh_install(AppState& state, const std::string& slug) {
  const ExtensionsFolder folder = folder_of(state);
  Result<std::string> installed = activate_staged_extension(folder, slug);
  if (!installed) {
    send_to_ui(state, ui_toast_message("extensions.failed"));
    return;
  }
  state.installed_extensions = list_installed_extensions(folder);
  load_extension_into_profile(state, slug, *installed);
  // On an engine that cannot run extensions the install is kept (it can be removed from the
  // panel), but the toast says it will not run.
  const bool runs = state.web_context && state.web_context->extensions_supported();
  send_to_ui(state, ui_toast_message(runs ? "extensions.installed" : "extensions.unsupported"));
}

}  // namespace

void request_extension_install(AppState& state, const std::string& slug) {
  if (!is_valid_slug(slug) || is_installed(state, slug)) return;
  if (std::string_view(state.catalog_status) == kCatalogReady) {
    start_extension_install(state, slug, InstallKind::kFresh);
    return;
  }
  auto& queue = state.queued_installs;
  if (std::find(queue.begin(), queue.end(), slug) == queue.end()) queue.push_back(slug);
  fetch_extension_catalog(state);
}

void start_extension_install(AppState& state, const std::string& slug, InstallKind kind) {
  // The same entry the store lists for the slug: the newest.
  const Entry* entry = newest_catalog_entry(state.catalog, slug);
  if (!entry) return;
  if (!state.busy_extensions.insert(slug).second) return;
  push_extensions_state(state);
  state.extension_workers.start_install(*entry, kind == InstallKind::kUpdate, folder_of(state), state.proxy);
}

void handle_extension_install_done(AppState& state, ExtensionInstallDone event) {
  state.busy_extensions.erase(event.slug);
  // Ended, well or not: an install chosen before a relaunch is not started again.
  remove_from_install_queue(local_data_folder(state.platform->system()), event.slug);
  if (!event.result) {
    send_to_ui(state, ui_toast_message("extensions.failed"));
  } else if (event.update) {
    // Applied by the next start's housekeeping.
    state.staged_extensions.insert(event.slug);
  } else {
    activate_fresh_install(state, event.slug);
  }
  push_extensions_state(state);
}

}  // namespace kv
