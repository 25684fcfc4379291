// The scan of the Extensions folder: every folder (or link to one) whose name is a valid slug
// and whose manifest reads is an installed extension. Any thread; the loop thread calls it.
#pragma once

#include <string>
#include <vector>

#include "extensions/installed_extension.h"
#include "extensions/folder/extension_paths.h"

namespace kv {

// Sorted by slug in byte order; a missing or unreadable folder gives an empty list.
std::vector<InstalledExtension> list_installed_extensions(const ExtensionsFolder& extensions_folder);

}  // namespace kv
