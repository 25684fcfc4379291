// How the extension glue starts its background work: the catalog fetch and each package install
// run on a detached worker thread that posts one event back (CatalogLoaded,
// ExtensionInstallDone). AppState holds the starters, so tests can run the work in place or
// record it instead of reaching a server. Lives on the event-loop thread.
#pragma once

#include <functional>

#include "extensions/catalog.h"
#include "extensions/folder/extension_paths.h"
#include "main/loop/event_proxy.h"

namespace kv {

// Worker bodies: each does its I/O and posts its one event; a closed loop ends it quietly.
void fetch_extension_catalog_thread(EventProxy proxy);
void install_extension_package_thread(Entry entry, bool update, ExtensionsFolder folder, EventProxy proxy);

void start_catalog_fetch_thread(EventProxy proxy);
void start_install_thread(Entry entry, bool update, ExtensionsFolder folder, EventProxy proxy);

struct ExtensionWorkers {
  std::function<void(EventProxy proxy)> start_catalog_fetch = start_catalog_fetch_thread;
  std::function<void(Entry entry, bool update, ExtensionsFolder folder, EventProxy proxy)> start_install =
      start_install_thread;
};

}  // namespace kv
