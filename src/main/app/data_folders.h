// The per-user data folders: the local one (history, bookmarks, downloads, session, the web
// view data, extensions, updates) and the roaming one (settings.json), or the single
// "--profile" folder for both. Neither function creates the folder. Any thread.
#pragma once

#include <string>

#include "platform/system.h"

namespace kv {

inline constexpr const char* kDataFolderName = "Korvel Browser";

// The "--profile" folder unchanged, else the XDG data home joined with "Korvel Browser", else
// the temporary folder joined with it.
std::string local_data_folder(const platform::System& system);
// The "--profile" folder unchanged, else the XDG config home joined with "Korvel Browser", else
// the temporary folder joined with it.
std::string roaming_data_folder(const platform::System& system);

// True inside a packaged (sandboxed) installation, which never updates itself.
bool is_packaged_app(const platform::System& system);

// `folder` joined with `name` with one "/" between them; an empty folder leaves `name` bare.
std::string join_path(const std::string& folder, const std::string& name);

}  // namespace kv
