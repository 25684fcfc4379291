/*
 * Builds the paths by joining text, without touching the disk. The staged, part and unpacking
 * paths all start from extension_staging_path, so the work area is named in one place. With the
 * data folder "/d" and the slug "demo", the package part is
 * "/d/Extensions/.staging/demo.zip.part".
 */
#include "extensions/folder/extension_paths.h"

namespace kv {

ExtensionsFolder extensions_folder(const std::string& local_data_folder) {
  return ExtensionsFolder{local_data_folder + "/Extensions"};
}

std::string extension_staging_path(const ExtensionsFolder& extensions_folder) {
  return extensions_folder.path + "/.staging";
}

std::string extension_queue_path(const ExtensionsFolder& extensions_folder) {
  return extensions_folder.path + "/.queue";
}

std::string extension_removed_path(const ExtensionsFolder& extensions_folder) {
  return extensions_folder.path + "/.removed";
}

// Precondition: the slug has passed is_valid_slug, since it is joined as given.
std::string installed_extension_path(const ExtensionsFolder& extensions_folder, const std::string& slug) {
  return extensions_folder.path + "/" + slug;
}

std::string staged_extension_path(const ExtensionsFolder& extensions_folder, const std::string& slug) {
  return extension_staging_path(extensions_folder) + "/" + slug;
}

std::string package_part_path(const ExtensionsFolder& extensions_folder, const std::string& slug) {
  return extension_staging_path(extensions_folder) + "/" + slug + ".zip.part";
}

std::string unpacking_path(const ExtensionsFolder& extensions_folder, const std::string& slug) {
  return extension_staging_path(extensions_folder) + "/" + slug + ".unpacking";
}

}  // namespace kv
