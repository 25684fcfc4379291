// The catalog on the loop thread: starting a fetch (one at a time) and applying its result,
// which starts the updates of installed extensions and the installs that waited for it.
#include <string_view>
#include <utility>

#include "extensions/catalog/catalog_choice.h"
#include "main/app/data_folders.h"
#include "main/extensions/extension_events.h"
#include "main/extensions/extension_installs.h"

namespace kv {

void fetch_extension_catalog(AppState& state) {
  // Compared as text: the status constants need not share one address across files.
  if (std::string_view(state.catalog_status) == kCatalogLoading) return;
  state.catalog_status = kCatalogLoading;
  push_extensions_state(state);
  state.extension_workers.start_catalog_fetch(state.proxy);
}

void handle_catalog_loaded(AppState& state, CatalogLoaded event) {
  if (!event.entries) {
    // The previous catalog stays listed; the text never reaches the page.
    state.catalog_status = kCatalogError;
    push_extensions_state(state);
    return;
  }
  state.catalog = std::move(event.entries).value();
  state.catalog_status = kCatalogReady;
  for (const std::string& slug :
       extensions_with_update(state.installed_extensions, state.staged_extensions, state.catalog)) {
    start_extension_install(state, slug, InstallKind::kUpdate);
  }
  for (const std::string& slug : std::exchange(state.queued_installs, {})) {
    request_extension_install(state, slug);
    // Installed already or not in the catalog: nothing will install it, so it leaves ".queue";
    // a started install leaves it when it ends.
    if (!state.busy_extensions.contains(slug)) {
      remove_from_install_queue(local_data_folder(state.platform->system()), slug);
    }
  }
  push_extensions_state(state);
}

}  // namespace kv
