// The two list files of the Extensions folder, which carry work across a restart:
// ".queue" (slugs to install after the relaunch that ends onboarding; the slugs joined by "\n")
// and ".removed" (slugs whose folder could not be deleted at uninstall; each followed by "\n").
// Readers trim every line and keep only valid slugs. Any thread; the loop thread calls them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "extensions/folder/extension_paths.h"

namespace kv {

// The valid slugs of a list file's text, trimmed, in order.
std::vector<std::string> slug_lines(std::string_view text);

// Reads ".queue"; the file stays until every install it lists has ended, so a browser killed
// meanwhile starts them again at its next start.
std::vector<std::string> read_install_queue(const ExtensionsFolder& extensions_folder);

// Takes `slug` off ".queue" (its install ended, or there is none to make); the file goes once it
// lists no valid slug. Errors are ignored.
void remove_from_install_queue(const ExtensionsFolder& extensions_folder, const std::string& slug);

// Writes ".queue" with the valid slugs (duplicates kept); nothing, and no folder made, when none
// is valid. Errors are ignored.
void write_install_queue(const ExtensionsFolder& extensions_folder, const std::vector<std::string>& slugs);

// Adds `slug` to ".removed" unless a line already names it. Errors are ignored.
void record_pending_removal(const ExtensionsFolder& extensions_folder, const std::string& slug);

}  // namespace kv
