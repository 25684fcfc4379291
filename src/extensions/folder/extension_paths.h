// Where the extension subsystem keeps its files, under the local data folder:
//
//   Extensions/<slug>/                 an installed extension (manifest.json at its root)
//   Extensions/.staging/               the work area of installs and updates
//   Extensions/.staging/<slug>.zip.part    a package being downloaded
//   Extensions/.staging/<slug>.unpacking/  a package being unpacked (not yet checked)
//   Extensions/.staging/<slug>/        a checked package: a fresh install about to move into
//                                      place, or an update waiting for the next start
//   Extensions/.queue, .removed        the list files (list_files.h)
//
// The names of unfinished work all break the slug rule, so the start-up housekeeping deletes
// whatever a crash left of them and never installs it. Pure; any thread.
#pragma once

#include <string>

namespace kv {

// The "Extensions" folder; a type of its own so that it is never mistaken for the local data
// folder it lies in.
struct ExtensionsFolder {
  std::string path;
};

ExtensionsFolder extensions_folder(const std::string& local_data_folder);
std::string extension_staging_path(const ExtensionsFolder& extensions_folder);
std::string extension_queue_path(const ExtensionsFolder& extensions_folder);
std::string extension_removed_path(const ExtensionsFolder& extensions_folder);

std::string installed_extension_path(const ExtensionsFolder& extensions_folder, const std::string& slug);
std::string staged_extension_path(const ExtensionsFolder& extensions_folder, const std::string& slug);
std::string package_part_path(const ExtensionsFolder& extensions_folder, const std::string& slug);
std::string unpacking_path(const ExtensionsFolder& extensions_folder, const std::string& slug);

}  // namespace kv
