/*
 * Walks the folder with one directory iterator, which the helper takes by reference: a call skips
 * to the next match, reads its manifest and leaves the iterator past it, and the caller loops
 * until nothing comes back. Sorting comes last because the order of a directory listing is
 * unspecified.
 */
#include "extensions/folder/extension_scan.h"

#include <algorithm>
#include <filesystem>

#include "extensions/folder/manifest.h"
#include "extensions/slug.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

// The next entry of the listing that is an installed extension, or none at the end.
std::optional<InstalledExtension> next_installed_extension(fs::directory_iterator& it) {
  std::error_code ec;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    const fs::directory_entry& entry = *it;
    const std::string slug = entry.path().filename().string();
    if (!is_valid_slug(slug) || !entry.is_directory(ec)) continue;  // follows links
    const std::string path = entry.path().string();
    const auto manifest = read_extension_manifest(path);
    if (!manifest) continue;
    // Advances before returning, or the next call would find the same folder again. An error here
    // sets the iterator to the end, so the list closes with what was found so far.
    it.increment(ec);
    if (ec) it = fs::directory_iterator();
    return InstalledExtension{slug, manifest->name, manifest->version, manifest->popup, path};
  }
  return std::nullopt;
}

}  // namespace

std::vector<InstalledExtension> list_installed_extensions(const ExtensionsFolder& extensions_folder) {
  std::vector<InstalledExtension> list;
  std::error_code ec;
  fs::directory_iterator it(extensions_folder.path, ec);
  if (ec) return list;
  while (auto extension = next_installed_extension(it)) list.push_back(std::move(*extension));
  std::stable_sort(list.begin(), list.end(),
                   [](const InstalledExtension& a, const InstalledExtension& b) { return a.slug < b.slug; });
  return list;
}

}  // namespace kv
