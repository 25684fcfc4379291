/*
 * Carries one Result from download to final rename, and each step runs only when the one before it
 * succeeded. The package file and the temporary folder are working names; the staging name is
 * touched by the last step alone, so it receives a folder whose manifest has already been checked.
 * Once the download has begun, the working names are deleted on success and failure alike.
 */
#include "extensions/package/package_install.h"

#include <filesystem>

#include "extensions/catalog/store_entry_check.h"
#include "extensions/folder/extension_paths.h"
#include "extensions/folder/manifest.h"
#include "extensions/package/package_download.h"
#include "extensions/package/package_unpack.h"
#include "update/download_policy.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

void delete_quietly(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// Downloads, unpacks and checks; the unpacked folder stays under its temporary name.
Result<void> fetch_and_unpack(const Entry& entry, const std::string& package, const std::string& unpacking) {
  Result<void> result = download_store_package(entry, package);
  if (result) result = unpack_extension_package(package, unpacking);
  // The archive is finished with once unpacked, so it goes before the manifest check, whatever the
  // result.
  delete_quietly(package);
  if (result) result = check_package_manifest(unpacking, entry.version);
  return result;
}

// Gives the checked folder the slug's staging name, replacing an older one.
Result<void> settle_unpacked(const std::string& unpacking, const std::string& staged) {
  std::error_code ec;
  // A rename cannot replace a non-empty folder, so the older one goes first; a missing one is no
  // error.
  fs::remove_all(staged, ec);
  if (ec) return make_error(ec.message());
  fs::rename(unpacking, staged, ec);
  if (ec) return make_error(ec.message());
  return ok_result();
}

}  // namespace

Result<void> check_package_manifest(const std::string& folder, const std::string& version) {
  const auto manifest = read_extension_manifest(folder);
  // Compared as text: "1.0" does not match "1.0.0".
  if (!manifest || manifest->version != version) return make_error("manifest mismatch");
  return ok_result();
}

Result<void> install_store_package(const Entry& entry, const ExtensionsFolder& extensions_folder) {
  if (Result<void> genuine = verify_store_entry(entry); !genuine) return genuine;
  if (Result<void> address = check_download_address(entry.url); !address) return address;
  if (entry.size > kMaxPackageBytes) return make_error("package too large");
  std::error_code ec;
  fs::create_directories(extension_staging_path(extensions_folder), ec);
  if (ec) return make_error(ec.message());
  const std::string unpacking = unpacking_path(extensions_folder, entry.slug);
  Result<void> result = fetch_and_unpack(entry, package_part_path(extensions_folder, entry.slug), unpacking);
  if (result) result = settle_unpacked(unpacking, staged_extension_path(extensions_folder, entry.slug));
  // After a successful rename nothing is left under this name and the call does nothing.
  delete_quietly(unpacking);
  return result;
}

}  // namespace kv
