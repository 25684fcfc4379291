/*
 * Passes over the catalog in order and lets a candidate go only for a strictly newer version,
 * which keeps the first of equal ones. The returned pointers lead into the caller's vector and
 * hold only while it is unchanged. The update check searches anew for each installed extension
 * that is not staged.
 */
#include "extensions/catalog/catalog_choice.h"

#include <map>
#include <string_view>

#include "update/version.h"

namespace kv {

const Entry* newest_catalog_entry(const std::vector<Entry>& catalog, const std::string& slug) {
  const Entry* newest = nullptr;
  for (const Entry& entry : catalog) {
    if (entry.slug != slug) continue;
    if (!newest || version_is_newer(entry.version, newest->version)) newest = &entry;
  }
  return newest;
}

std::vector<const Entry*> newest_catalog_entries(const std::vector<Entry>& catalog) {
  std::vector<const Entry*> chosen;
  std::map<std::string_view, std::size_t> position;  // slug -> index in `chosen`
  for (const Entry& entry : catalog) {
    // An existing slug keeps its position, so a newer entry replaces the old one in place. The
    // keys borrow the entries' own slugs.
    const auto [it, fresh] = position.try_emplace(entry.slug, chosen.size());
    if (fresh) {
      chosen.push_back(&entry);
    } else if (version_is_newer(entry.version, chosen[it->second]->version)) {
      chosen[it->second] = &entry;
    }
  }
  return chosen;
}

std::vector<std::string> extensions_with_update(const std::vector<InstalledExtension>& installed,
                                                const std::set<std::string>& staged,
                                                const std::vector<Entry>& catalog) {
  std::vector<std::string> slugs;
  for (const InstalledExtension& extension : installed) {
    if (staged.contains(extension.slug)) continue;
    const Entry* newest = newest_catalog_entry(catalog, extension.slug);
    if (newest && version_is_newer(newest->version, extension.version)) slugs.push_back(extension.slug);
  }
  return slugs;
}

}  // namespace kv
