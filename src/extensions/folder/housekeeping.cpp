/*
 * Changes the installed folders by deleting and renaming. At start-up the listed removals come
 * before the staged updates; in the other order an old removal line would delete an update just
 * moved into place. Activation and uninstall each work on one slug, and a deletion that fails at
 * uninstall goes to the list that the next start works through.
 */
#include "extensions/folder/housekeeping.h"

#include <filesystem>

#include "extensions/folder/extension_paths.h"
#include "extensions/folder/file_text.h"
#include "extensions/folder/list_files.h"
#include "extensions/slug.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

// Deletes `path` with everything in it; true when nothing is left there.
bool delete_tree(const fs::path& path) {
  std::error_code ec;
  fs::remove_all(path, ec);
  return !ec && !fs::exists(fs::symlink_status(path, ec));
}

// symlink_status looks at the link itself, so a link whose target is gone still counts as present
// and gets deleted.
bool exists_here(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

void apply_pending_removals(const ExtensionsFolder& folder) {
  const std::string list = extension_removed_path(folder);
  const auto text = read_file_text(list);
  if (!text) return;
  // Collects the slugs that must be tried again. If the list names a, b and c, where a is already
  // gone, b is deleted and c resists, the new list is "c\n".
  std::string kept;
  for (const std::string& slug : slug_lines(*text)) {
    const fs::path installed = installed_extension_path(folder, slug);
    if (!exists_here(installed)) continue;
    if (!delete_tree(installed)) kept += slug + "\n";
  }
  std::error_code ignored;
  // Nothing left to retry, so the list file goes too, even if it held only lines that are not
  // valid slugs.
  if (kept.empty()) {
    fs::remove(list, ignored);
  } else {
    (void)replace_file_text(list, kept);
  }
}

// A staged folder replaces the installed one; it stays staged when the old one cannot go.
void move_staged_into_place(const ExtensionsFolder& folder, const fs::directory_entry& staged) {
  const fs::path installed = installed_extension_path(folder, staged.path().filename().string());
  // The old folder must go first, because a rename does not replace a folder that has content.
  if (exists_here(installed) && !delete_tree(installed)) return;
  std::error_code ignored;
  // If the rename fails, the staged folder stays where it is and the next start tries again.
  fs::rename(staged.path(), installed, ignored);
}

void apply_staged_updates(const ExtensionsFolder& folder) {
  std::error_code ec;
  fs::directory_iterator it(extension_staging_path(folder), ec);
  if (ec) return;
  // Listed first: moving and deleting while iterating is unspecified.
  std::vector<fs::directory_entry> entries;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    entries.push_back(*it);
  }
  for (const fs::directory_entry& entry : entries) {
    std::error_code type_error;
    // A link is never followed here: it is not a staged folder, whatever it points at.
    const bool folder_entry = entry.is_directory(type_error) && !entry.is_symlink(type_error);
    if (!type_error && folder_entry && is_valid_slug(entry.path().filename().string())) {
      move_staged_into_place(folder, entry);
    } else {
      // Unfinished downloads and unpacks, stray files, anything unreadable.
      delete_tree(entry.path());
    }
  }
}

}  // namespace

void extensions_startup_housekeeping(const ExtensionsFolder& extensions_folder) {
  apply_pending_removals(extensions_folder);
  apply_staged_updates(extensions_folder);
}

// Precondition: the staged folder exists and is checked, because the installed one is deleted
// before the rename is tried. Unlike the start-up path, this one reports file errors to the
// caller.
Result<std::string> activate_staged_extension(const ExtensionsFolder& extensions_folder, const std::string& slug) {
  if (!is_valid_slug(slug)) return make_error("invalid extension");
  const std::string installed = installed_extension_path(extensions_folder, slug);
  std::error_code ec;
  if (exists_here(installed)) {
    fs::remove_all(installed, ec);
    if (ec) return make_error(ec.message());
  }
  fs::rename(staged_extension_path(extensions_folder, slug), installed, ec);
  if (ec) return make_error(ec.message());
  return installed;
}

void remove_extension_folders(const ExtensionsFolder& extensions_folder, const std::string& slug) {
  if (!is_valid_slug(slug)) return;
  // A staged update left behind would be moved into place at the next start and bring the
  // uninstalled extension back.
  delete_tree(staged_extension_path(extensions_folder, slug));
  const fs::path installed = installed_extension_path(extensions_folder, slug);
  if (exists_here(installed) && !delete_tree(installed)) record_pending_removal(extensions_folder, slug);
}

}  // namespace kv
