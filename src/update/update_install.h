// One update install, the worker's whole job: check the release again, apply the address and
// size policy, download to the work file, replace the executable with it, and remove the work
// file whatever happened. Runs on the install worker; touches no shared state.
#pragma once

#include <string>

#include "base/result.h"
#include "update/executable_replacement.h"
#include "update/release.h"
#include "update/update_download.h"

namespace kv {

struct InstallPaths {
  std::string work_folder;      // the local data folder's "updates"
  std::string executable_path;  // the running executable, read at start-up
};

// "korvel-browser-" + sanitize_version_for_filename(version) + ".part" in the work folder.
std::string update_work_file(const std::string& work_folder, const std::string& version);

// Removes what killed installs left: work files ("korvel-browser-*.part") in the work folder and
// unlocked copies beside the executable (remove_executable_copy_leftovers). Only names this
// program gives; errors are ignored. For start-up, by the profile's owner.
void remove_update_leftovers(const InstallPaths& paths);

// The first failure is the result: the signature check's text, "invalid URL", "insecure
// download", "update too large", the file system's description, the download's errors, the
// replacement's errors. Success says which version is now at the executable's path: the
// release's, or a newer one another browser put there, which stays.
Result<Replacement> install_update(const Release& release, const InstallPaths& paths,
                                   const UpdateProgressFn& progress, const DownloadOptions& options = {});

}  // namespace kv
