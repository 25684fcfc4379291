// Discovery of other browsers' profiles: the Chromium family under the XDG config home and
// Firefox under ~/.mozilla/firefox and the XDG config home. Touches only the disk; worker
// threads only.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "import/import_source.h"

namespace kv::import {

// Where the other browsers keep their folders. An empty member means that place is unknown and
// the browsers under it are skipped.
struct ImportFolders {
  std::string home;         // the user's home folder
  std::string config_home;  // the XDG config home
};

// HOME, and XDG_CONFIG_HOME when it is an absolute path, else HOME joined with ".config".
ImportFolders import_folders_from_environment();

// Every usable profile: the Chromium-family browsers in their fixed order, each browser's
// profile folders in byte order of their names, then the Firefox profiles in profiles.ini
// order. Never fails: a missing or unreadable folder contributes nothing.
std::vector<ImportSource> find_import_sources(const ImportFolders& folders);

// Folder name -> display name (first 80 characters) from a Chromium "Local State" text; empty
// or shorter on any failure.
std::map<std::string, std::string> chromium_profile_names(std::string_view local_state);

struct FirefoxProfile {
  std::string name;
  std::string folder;
};
// The profiles of a profiles.ini text whose folder `base` holds it, in file order; profiles
// without a path are dropped, and so are folders already in `profiles` (compared component by
// component), which is appended to.
void parse_profiles_ini(std::string_view text, const std::string& base, std::vector<FirefoxProfile>& profiles);

}  // namespace kv::import
