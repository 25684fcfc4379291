#include "update/update_install.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "update/download_policy.h"
#include "update/release_signature.h"
#include "update/version.h"

namespace kv {

std::string update_work_file(const std::string& work_folder, const std::string& version) {
  return work_folder + "/korvel-browser-" + sanitize_version_for_filename(version) + ".part";
}

bool is_work_file_name(std::string_view name) {
  return name.starts_with("korvel-browser-") && name.ends_with(".part");
}

void remove_update_leftovers(const InstallPaths& paths) {
  std::error_code error;
  std::vector<std::filesystem::path> leftovers;
  for (const auto& entry : std::filesystem::directory_iterator(paths.work_folder, error)) {
    if (is_work_file_name(entry.path().filename().string()) && entry.is_regular_file(error)) {
      leftovers.push_back(entry.path());
    }
  }
  for (const auto& path : leftovers) std::filesystem::remove(path, error);
  remove_executable_copy_leftovers(paths.executable_path);
}

Result<Replacement> install_update(const Release& release, const InstallPaths& paths,
                                   const UpdateProgressFn& progress, const DownloadOptions& options) {
  Result<void> genuine = verify_update_signature(release);
  if (!genuine) return make_error(genuine.error());
  Result<void> allowed = check_download_address(release.url);
  if (!allowed) return make_error(allowed.error());
  if (release.size > kUpdateMaxBytes) return make_error("update too large");
  std::error_code error;
  std::filesystem::create_directories(paths.work_folder, error);
  if (error) return make_error(error.message());
  const std::string work_file = update_work_file(paths.work_folder, release.version);
  Result<void> downloaded = download_update_to_file(release, work_file, progress, options);
  Result<Replacement> result = downloaded ? replace_executable(paths.executable_path, work_file, release, options.replace)
                                          : Result<Replacement>(make_error(downloaded.error()));
  std::filesystem::remove(work_file, error);  // whatever happened; a failed delete is ignored
  return result;
}

}  // namespace kv
