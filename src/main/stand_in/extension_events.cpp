// Stand-in for the extension subsystem until it lands: the Extensions folder is left as it is,
// nothing is installed or loaded, and the page gets no extension state.
#include "main/extensions/extension_events.h"

namespace kv {

void extensions_startup_housekeeping(const std::string&) {}
std::vector<std::string> read_install_queue(const std::string&) { return {}; }
std::vector<InstalledExtension> list_installed_extensions(const std::string&) { return {}; }
void load_extension_into_profile(AppState&, const std::string&, const std::string&) {}
void push_extensions_state(AppState&) {}
void fetch_extension_catalog(AppState&) {}
void request_extension_install(AppState&, const std::string&) {}
void write_install_queue(const std::string&, const std::vector<std::string>&) {}
void uninstall_extension(AppState&, const std::string&) {}
void show_extension_page(AppState&, const std::string&, const std::string&, double) {}
void close_extension_page(AppState&) {}
std::optional<std::string> extension_slug_for_url(const AppState&, const std::string&) { return std::nullopt; }
void handle_catalog_loaded(AppState&, CatalogLoaded) {}
void handle_extension_install_done(AppState&, ExtensionInstallDone) {}
void handle_extension_loaded(AppState&, ExtensionLoaded) {}
void handle_extension_removed(AppState&, ExtensionRemoved) {}

}  // namespace kv
