/*
 * Compares download paths by their components and keeps the saved list free of repeated paths and
 * within its maximum length. Both the key and the comparison rest on the same splitting, so two
 * spellings of one path agree in either. Adding a download changes the list in memory first and
 * then has it written.
 */
#include <utility>
#include <vector>

#include "base/text/utf8.h"
#include "store/store.h"

namespace kv {
namespace {

// The components that name the file: whether the path is absolute, then its names without the
// empty and "." ones.
std::pair<bool, std::vector<std::string_view>> path_components(std::string_view path) {
  std::pair<bool, std::vector<std::string_view>> out{path.starts_with('/'), {}};
  std::size_t start = 0;
  // The bound includes the size itself: for "a/" the last pass starts at 2, finds an empty name
  // and skips it, and the next start of 3 ends the loop.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view name = path.substr(start, end - start);
    if (!name.empty() && name != ".") out.second.push_back(name);
    start = end + 1;
  }
  return out;
}

}  // namespace

// "/a//./b/" gives "/a/b", while "a/b" stays relative and so differs. A ".." is kept as a name,
// because the disk is not consulted.
std::string download_path_key(std::string_view path) {
  const auto [absolute, names] = path_components(path);
  std::string key = absolute ? "/" : "";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) key += '/';
    key += names[i];
  }
  return key;
}

bool same_download_path(std::string_view a, std::string_view b) { return path_components(a) == path_components(b); }

void store_add_saved_download(Store& store, std::string_view url, std::string_view path, uint64_t now) {
  std::erase_if(store.downloads, [&](const SavedDownload& d) { return same_download_path(d.path, path); });
  store.downloads.push_back(
      SavedDownload{std::string(text::first_chars(url, kSavedDownloadUrlMaxChars)), std::string(path), now});
  // New entries go to the back, so the excess is cut from the front; two too many drops the first
  // two.
  if (store.downloads.size() > kSavedDownloadsMax) {
    store.downloads.erase(store.downloads.begin(),
                          store.downloads.begin() + static_cast<std::ptrdiff_t>(store.downloads.size() - kSavedDownloadsMax));
  }
  write_saved_downloads_file(store);
}

}  // namespace kv
