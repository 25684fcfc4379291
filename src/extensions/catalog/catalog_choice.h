// Which catalog entry stands for a slug when the catalog lists it more than once: the one with
// the newest version (the first of equal ones). Installs, updates and the store's listing all use
// this choice, so the store never shows one version while installing another. Pure; any thread.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "extensions/catalog.h"
#include "extensions/installed_extension.h"

namespace kv {

const Entry* newest_catalog_entry(const std::vector<Entry>& catalog, const std::string& slug);

// One entry per slug, the newest, in the order of each slug's first appearance.
std::vector<const Entry*> newest_catalog_entries(const std::vector<Entry>& catalog);

// The installed extensions (in their order) not yet staged for which the catalog has a newer
// version.
std::vector<std::string> extensions_with_update(const std::vector<InstalledExtension>& installed,
                                                const std::set<std::string>& staged,
                                                const std::vector<Entry>& catalog);

}  // namespace kv
