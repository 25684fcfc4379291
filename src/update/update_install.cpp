/*
 * Runs an install from the signature check to the replaced executable. The checks that need no
 * network come first, so a release they refuse creates no folder or file. The download then fills
 * the work file, and replace_executable gets it only when the download succeeded.
 */
#include "update/update_install.h"

#include <filesystem>
#include <system_error>

#include "update/download_policy.h"
#include "update/executable_replacement.h"
#include "update/release_signature.h"
#include "update/version.h"

namespace kv {

std::string update_work_file(const std::string& work_folder, const std::string& version) {
  return work_folder + "/korvel-browser-" + sanitize_version_for_filename(version) + ".part";
}

Result<void> install_update(const Release& release, const InstallPaths& paths, const UpdateProgressFn& progress,
                            const DownloadOptions& options) {
  Result<void> genuine = verify_update_signature(release);
  if (!genuine) return genuine;
  Result<void> allowed = check_download_address(release.url);
  if (!allowed) return allowed;
  // An unknown size (0) passes here; the download's own cap still applies while reading.
  if (release.size > kUpdateMaxBytes) return make_error("update too large");
  std::error_code error;
  std::filesystem::create_directories(paths.work_folder, error);
  if (error) return make_error(error.message());
  const std::string work_file = update_work_file(paths.work_folder, release.version);
  Result<void> result = download_update_to_file(release, work_file, progress, options);
  if (result) result = replace_executable(paths.executable_path, work_file, release);
  // Reuses error without reading it, so the result stays that of the steps above.
  std::filesystem::remove(work_file, error);  // whatever happened; a failed delete is ignored
  return result;
}

}  // namespace kv
