// The Extensions folder as start-up and onboarding see it: by the local data folder it lies in.
#include "extensions/folder/extension_scan.h"
#include "extensions/folder/housekeeping.h"
#include "extensions/folder/list_files.h"
#include "main/extensions/extension_events.h"

namespace kv {

// Not a recursion: extensions_folder returns an ExtensionsFolder, so the call picks the overload
// of the same name that takes one. The other functions here forward in the same way.
void extensions_startup_housekeeping(const std::string& local_data_folder) {
  extensions_startup_housekeeping(extensions_folder(local_data_folder));
}

std::vector<std::string> read_install_queue(const std::string& local_data_folder) {
  return read_install_queue(extensions_folder(local_data_folder));
}

std::vector<InstalledExtension> list_installed_extensions(const std::string& local_data_folder) {
  return list_installed_extensions(extensions_folder(local_data_folder));
}

void remove_from_install_queue(const std::string& local_data_folder, const std::string& slug) {
  remove_from_install_queue(extensions_folder(local_data_folder), slug);
}

// The slugs are passed on unfiltered; leaving out invalid ones is up to the called overload.
void write_install_queue(const std::string& local_data_folder, const std::vector<std::string>& slugs) {
  write_install_queue(extensions_folder(local_data_folder), slugs);
}

}  // namespace kv
