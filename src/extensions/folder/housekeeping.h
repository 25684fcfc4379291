// Changes to the installed folders: the start-up housekeeping (pending removals, then staged
// updates moved into place, everything else in the staging area deleted), the activation of a
// fresh install and the deletion at uninstall. File errors never stop start-up; they leave the
// work for the next start. Loop thread (at start-up, before any install worker runs).
#pragma once

#include <string>

#include "base/result.h"
#include "extensions/folder/extension_paths.h"

namespace kv {

// ".removed" first, then ".staging". Never fails.
void extensions_startup_housekeeping(const ExtensionsFolder& extensions_folder);

// Moves ".staging/<slug>" to "<slug>", replacing an installed folder; the installed path.
Result<std::string> activate_staged_extension(const ExtensionsFolder& extensions_folder, const std::string& slug);

// Deletes the staged and the installed folder of `slug` (not its package file); an installed
// folder that cannot be deleted is recorded in ".removed" for the next start.
void remove_extension_folders(const ExtensionsFolder& extensions_folder, const std::string& slug);

}  // namespace kv
