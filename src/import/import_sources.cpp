/*
 * Builds the list of profiles an import can offer by looking for their data files, not by reading
 * the data. The environment gives two root folders; the Chromium family is searched under the
 * config home, then Firefox under both roots. Each step appends to the same vector, so the order
 * of the calls is the order of the list. Local State adds display names to Chromium folders
 * already found on disk, while profiles.ini is what names the Firefox folders in the first place.
 */
#include "import/import_sources.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "base/text/utf8.h"
#include "import/import_files.h"

namespace kv::import {
namespace {

namespace fs = std::filesystem;

struct ChromiumBrowser {
  const char* name;
  const char* folder;         // under the XDG config home
  bool folder_may_be_profile;  // Opera keeps its one profile in the browser folder itself
};

// Searched in this order. Opera GX and Opera Air have no Linux release and so no folder here.
constexpr ChromiumBrowser kChromiumBrowsers[] = {
    {"Google Chrome", "google-chrome", false},
    {"Microsoft Edge", "microsoft-edge", false},
    {"Brave", "BraveSoftware/Brave-Browser", false},
    {"Vivaldi", "vivaldi", false},
    {"Chromium", "chromium", false},
    {"Opera", "opera", true},
};

// Adds nothing when neither file exists, so an empty profile folder is not offered. The downloads
// flag follows History because Chromium keeps both in that one database. The id gets a valid UTF-8
// form of the folder, while path keeps the original bytes, which are needed to open the files.
void add_chromium_profile_source(const std::string& browser, std::string profile,
                                 const std::string& folder, std::vector<ImportSource>& sources) {
  bool bookmarks = is_regular_file(folder + "/Bookmarks");
  bool history = is_regular_file(folder + "/History");
  if (!bookmarks && !history) return;
  sources.push_back(ImportSource{std::string(engine_display_name(BrowserEngine::Chromium)) + ":" +
                                     text::to_valid_utf8(folder),
                                 browser, std::move(profile), folder, BrowserEngine::Chromium,
                                 bookmarks, history, history});
}

// Accepts "Default" and "Profile 1" but not "Guest Profile" or "System Profile". The match is
// case-sensitive.
bool is_profile_folder_name(std::string_view name) {
  return name == "Default" || (name.size() > 7 && name.starts_with("Profile "));
}

// The profile folders directly under `folder`, sorted by name bytes.
std::vector<std::string> profile_folder_names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) return names;
  // The error_code overloads keep a folder that fails midway from throwing; the names gathered
  // before the failure are still sorted and returned.
  for (; it != fs::directory_iterator(); it.increment(error)) {
    if (error) break;
    std::string name = it->path().filename().string();
    if (is_profile_folder_name(name) && is_directory(it->path().string())) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void find_chromium_sources(const std::string& config_home, std::vector<ImportSource>& sources) {
  for (const ChromiumBrowser& browser : kChromiumBrowsers) {
    std::string folder = config_home + "/" + browser.folder;
    // With its files directly in the browser folder, this is the one profile: it gets an empty
    // profile name and the subfolders are not searched. Without them the usual search for profile
    // subfolders below still runs.
    if (browser.folder_may_be_profile &&
        (is_regular_file(folder + "/History") || is_regular_file(folder + "/Bookmarks"))) {
      add_chromium_profile_source(browser.name, std::string(), folder, sources);
      continue;
    }
    // Stays empty when Local State is missing or cannot be read; each profile is then shown under
    // its folder name.
    std::map<std::string, std::string> names;
    if (Result<std::string> local_state = read_regular_file(folder + "/Local State", kMaxJsonFileBytes)) {
      names = chromium_profile_names(*local_state);
    }
    for (const std::string& name : profile_folder_names(folder)) {
      // The UTF-8 form serves only for lookup and display. The path below is joined from the raw
      // name, since a repaired name might not exist on disk.
      std::string shown = text::to_valid_utf8(name);
      auto named = names.find(shown);
      add_chromium_profile_source(browser.name, named != names.end() ? named->second : shown,
                                  folder + "/" + name, sources);
    }
  }
}

// A missing, unreadable or non-UTF-8 profiles.ini leaves the list as it was. The list is passed on
// with its earlier entries so that the parser can drop folders it already holds.
void read_firefox_profiles(const std::string& base, std::vector<FirefoxProfile>& profiles) {
  Result<std::string> ini = read_regular_file(base + "/profiles.ini", kMaxProfilesIniBytes);
  if (!ini || !text::is_valid_utf8(*ini)) return;
  parse_profiles_ini(*ini, base, profiles);
}

void find_firefox_sources(const ImportFolders& folders, std::vector<ImportSource>& sources) {
  std::vector<FirefoxProfile> profiles;
  // The classic place first, then the XDG one newer releases use; one profile list across
  // both, so a profile both name is offered once.
  if (!folders.home.empty()) read_firefox_profiles(folders.home + "/.mozilla/firefox", profiles);
  if (!folders.config_home.empty()) read_firefox_profiles(folders.config_home + "/mozilla/firefox", profiles);
  for (FirefoxProfile& profile : profiles) {
    // Firefox keeps bookmarks, history and downloads in this one database, so its presence sets
    // all three flags and its absence drops the profile.
    if (!is_regular_file(profile.folder + "/places.sqlite")) continue;
    sources.push_back(ImportSource{std::string(engine_display_name(BrowserEngine::Firefox)) + ":" +
                                       text::to_valid_utf8(profile.folder),
                                   "Firefox", std::move(profile.name), profile.folder,
                                   BrowserEngine::Firefox, true, true, true});
  }
}

}  // namespace

ImportFolders import_folders_from_environment() {
  ImportFolders folders;
  if (const char* home = std::getenv("HOME"); home && *home) folders.home = home;
  // An empty or relative value is ignored in favour of HOME: with HOME=/home/u the result is
  // /home/u/.config. With neither usable, config_home stays empty.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/') {
    folders.config_home = config;
  } else if (!folders.home.empty()) {
    folders.config_home = folders.home + "/.config";
  }
  return folders;
}

std::vector<ImportSource> find_import_sources(const ImportFolders& folders) {
  std::vector<ImportSource> sources;
  if (!folders.config_home.empty()) find_chromium_sources(folders.config_home, sources);
  find_firefox_sources(folders, sources);
  return sources;
}

}  // namespace kv::import
