/*
 * Folds the three imported lists into the store, then queues writes for what changed. Bookmarks
 * and visits are matched by exact address, downloads by a key made from their path. A known
 * bookmark or download stays as it is, while a known visit is combined with the imported one.
 * Imported entries are moved from, so the result is used up by the merge. History and downloads
 * are cut after appending, so the counts may include entries the cut removed.
 */
#include "import/import_merge.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "base/text/unicode_text.h"
#include "base/text/utf8.h"

namespace kv::import {
namespace {

// The length is in bytes, and an address of exactly 4,000 still passes.
bool is_acceptable_address(std::string_view url) {
  return (url.starts_with("http://") || url.starts_with("https://")) && url.size() <= kMaxImportedUrlBytes;
}

std::size_t merge_bookmarks(std::vector<Bookmark>& bookmarks, std::vector<Bookmark>& imported,
                            const std::function<std::string(std::string_view)>& host_of) {
  // Room for every import up front: the set holds views into the bookmarks' urls, which must
  // not move while it is in use.
  bookmarks.reserve(std::max(bookmarks.size(), std::min(kMaxStoreBookmarks, bookmarks.size() + imported.size())));
  std::unordered_set<std::string_view> known;
  known.reserve(bookmarks.size() + imported.size());
  for (const Bookmark& bookmark : bookmarks) known.insert(bookmark.url);
  std::size_t added = 0;
  for (Bookmark& bookmark : imported) {
    // The same limit as in the reserve above: with 4,990 stored and 30 imported, room is made for
    // 5,000 and the loop ends there, so push_back does not reallocate and the views in `known`
    // stay valid.
    if (bookmarks.size() >= kMaxStoreBookmarks) break;
    if (!is_acceptable_address(bookmark.url) || known.contains(bookmark.url)) continue;
    std::string_view trimmed = text::trim_white_space(bookmark.title);
    // host_of needs the address, so the title is made before the address is moved into the new
    // bookmark.
    std::string title = trimmed.empty() ? host_of(bookmark.url)
                                        : std::string(text::first_chars(trimmed, kBookmarkTitleMaxChars));
    bookmarks.push_back(Bookmark{std::move(bookmark.url), std::move(title), bookmark.added});
    // The view must point at the stored address, as the imported string has been moved from.
    // Adding it also catches repeats within the import.
    known.insert(bookmarks.back().url);
    ++added;
  }
  return added;
}

struct HistoryMerge {
  std::size_t added = 0;
  std::size_t updated = 0;  // known entries whose time, count or title changed
};

HistoryMerge merge_visits(std::vector<Visit>& history, std::vector<Visit>& imported) {
  HistoryMerge merge;
  // Room for every import up front: the index holds views into the entries' urls, which must
  // not move while it is in use.
  history.reserve(history.size() + imported.size());
  std::unordered_map<std::string_view, std::size_t> index;
  index.reserve(history.size() + imported.size());
  // Should the history repeat an address, the later position wins and receives the updates.
  for (std::size_t i = 0; i < history.size(); ++i) index[history[i].url] = i;
  for (Visit& visit : imported) {
    if (!is_acceptable_address(visit.url)) continue;
    // Cut in place before the title is stored or compared, so both paths below see the limited
    // title.
    visit.title.resize(text::first_chars(visit.title, kVisitTitleMaxChars).size());
    auto found = index.find(visit.url);
    if (found == index.end()) {
      history.push_back(std::move(visit));
      index.emplace(history.back().url, history.size() - 1);
      ++merge.added;
      continue;
    }
    Visit& entry = history[found->second];
    // Worked out before the fields are overwritten. A stored visit with time 50 and count 3
    // meeting an imported one with time 40 and count 7 becomes time 50, count 7, and counts as
    // updated.
    bool changed = visit.last > entry.last || visit.count > entry.count ||
                   (entry.title.empty() && !visit.title.empty());
    entry.last = std::max(entry.last, visit.last);
    // The larger count is taken, not the sum, so importing the same profile twice does not double
    // the visits.
    entry.count = std::max(entry.count, visit.count);
    if (entry.title.empty()) entry.title = std::move(visit.title);
    if (changed) ++merge.updated;
  }
  return merge;
}

HistoryMerge merge_history(std::vector<Visit>& history, std::vector<Visit>& imported) {
  HistoryMerge merge = merge_visits(history, imported);
  // Sorting moves the entries, so it waits until merge_visits has returned and its index of views
  // is gone. Being stable, it keeps stored visits ahead of new ones with the same time.
  std::stable_sort(history.begin(), history.end(),
                   [](const Visit& a, const Visit& b) { return a.last > b.last; });
  if (history.size() > kHistoryMaxEntries) {
    history.resize(kHistoryMaxEntries);
    merge.updated += 1;  // the cut itself is a change to write
  }
  return merge;
}

std::size_t merge_downloads(std::vector<SavedDownload>& downloads, std::vector<SavedDownload>& imported) {
  std::unordered_set<std::string> known;
  for (const SavedDownload& download : downloads) known.insert(download_path_key(download.path));
  std::size_t added = 0;
  for (SavedDownload& download : imported) {
    // One insert both tests and records the key, so a path repeated within the import is added
    // once. The keys are owned strings, so the list may reallocate freely.
    if (!known.insert(download_path_key(download.path)).second) continue;
    downloads.push_back(std::move(download));
    ++added;
  }
  std::stable_sort(downloads.begin(), downloads.end(),
                   [](const SavedDownload& a, const SavedDownload& b) { return a.finished < b.finished; });
  if (downloads.size() > kSavedDownloadsMax) {
    // Oldest first means the cut is taken from the front: 1,020 entries with a limit of 1,000 lose
    // the first 20.
    downloads.erase(downloads.begin(), downloads.end() - static_cast<std::ptrdiff_t>(kSavedDownloadsMax));
  }
  return added;
}

}  // namespace

ImportCounts merge_import_result(Store& store, ImportResult result,
                                 const std::function<std::string(std::string_view)>& host_of) {
  ImportCounts counts;
  counts.bookmarks = merge_bookmarks(store.bookmarks, result.bookmarks, host_of);
  HistoryMerge history = merge_history(store.history, result.history);
  counts.history = history.added;
  counts.downloads = merge_downloads(store.downloads, result.downloads);

  // Written on the profile writer's thread: the merged lists are large, and the loop must not
  // wait for the disk.
  if (counts.bookmarks > 0) write_bookmarks_file_soon(store);
  // New visits are written without waiting for the threshold that updates alone have to pass.
  if (counts.history > 0) {
    store_write_history_soon(store);
  } else if (history.updated > 0) {
    // The clamp keeps the count within 32 bits before the cast, which would otherwise drop the
    // high bits.
    store.unsaved_history_changes += static_cast<uint32_t>(std::min<std::size_t>(history.updated, UINT32_MAX / 2));
    if (store.unsaved_history_changes > kHistoryChangesBeforeWrite) store_write_history_soon(store);
  }
  if (counts.downloads > 0) write_saved_downloads_file_soon(store);
  return counts;
}

}  // namespace kv::import
