/*
 * Removes and renames bookmarks in memory, matched by exact address, and then writes the bookmarks
 * file.
 */
#include <algorithm>

#include "base/text/unicode_text.h"
#include "base/text/utf8.h"
#include "store/store.h"

namespace kv {

void store_remove_bookmark(Store& store, std::string_view url) {
  // Drops each entry with this address; the file is written even when none matched.
  std::erase_if(store.bookmarks, [&](const Bookmark& b) { return b.url == url; });
  write_bookmarks_file(store);
}

void store_rename_bookmark(Store& store, std::string_view url, std::string_view title,
                           const std::function<std::string(std::string_view)>& host_of) {
  auto found =
      std::find_if(store.bookmarks.begin(), store.bookmarks.end(), [&](const Bookmark& b) { return b.url == url; });
  if (found == store.bookmarks.end()) return;
  // Bad bytes become U+FFFD: a title that is no valid UTF-8 could never be written.
  std::string valid = text::is_valid_utf8(title) ? std::string(title) : text::to_valid_utf8(title);
  // A view into `valid`, which must outlive it. Trimming comes before the cut, so leading blanks
  // do not use up the character limit.
  std::string_view trimmed = text::trim_white_space(valid);
  if (!trimmed.empty()) {
    found->title = std::string(text::first_chars(trimmed, kBookmarkTitleMaxChars));
  } else {
    // A blank title falls back to the host, or to an empty title when no function was given.
    found->title = host_of ? host_of(found->url) : std::string();
  }
  write_bookmarks_file(store);
}

}  // namespace kv
