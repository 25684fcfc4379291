/*
 * Runs the catalog fetch and package installs away from the event loop. Each starter detaches a
 * thread whose body does the blocking work and posts the outcome, success or failure, as one event
 * through the proxy.
 */
#include "main/extensions/extension_workers.h"

#include <thread>

#include "extensions/catalog/catalog_fetch.h"
#include "extensions/package/package_install.h"
#include "update/update_server.h"

namespace kv {

void fetch_extension_catalog_thread(EventProxy proxy) {
  (void)proxy.post(CatalogLoaded{fetch_store_catalog(update_base_url())});
}

void install_extension_package_thread(Entry entry, bool update, ExtensionsFolder folder, EventProxy proxy) {
  Result<void> result = install_store_package(entry, folder);
  (void)proxy.post(ExtensionInstallDone{std::move(entry.slug), std::move(result), update});
}

void start_catalog_fetch_thread(EventProxy proxy) {
  std::thread(fetch_extension_catalog_thread, std::move(proxy)).detach();
}

void start_install_thread(Entry entry, bool update, ExtensionsFolder folder, EventProxy proxy) {
  // The thread owns its arguments, because a detached worker can outlive this call.
  std::thread(install_extension_package_thread, std::move(entry), update, std::move(folder), std::move(proxy))
      .detach();
}

}  // namespace kv
