/*
 * Picks the folder for each kind of data by one shared rule: the command line first, then the
 * desktop's known folder, then the temporary folder. The callers differ only in which known folder
 * they pass in.
 */
#include "main/app/data_folders.h"

#include <optional>

#include "base/text/utf8.h"
#include "main/app/command_line.h"

namespace kv {

namespace {

std::string data_folder(const platform::System& system, const std::optional<std::string>& known) {
  // Returned without the program's folder name appended, so local and roaming data share this one
  // folder.
  if (auto profile = init_profile_override(system.args())) return *profile;
  // A known folder whose name is not valid text is as good as none: the fallback follows.
  if (known && !known->empty() && text::is_valid_utf8(*known)) return join_path(*known, kDataFolderName);
  return join_path(system.temp_dir(), kDataFolderName);
}

}  // namespace

std::string join_path(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  // "/data/" and "x" give "/data/x", not "/data//x".
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string local_data_folder(const platform::System& system) {
  return data_folder(system, system.local_data_dir());
}

std::string roaming_data_folder(const platform::System& system) {
  return data_folder(system, system.roaming_data_dir());
}

bool is_packaged_app(const platform::System& system) { return system.is_packaged_app(); }

}  // namespace kv
