// The bookmark tree of a Chromium-family profile ("Bookmarks", JSON). Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "store/store.h"

namespace kv::import {

inline constexpr std::size_t kMaxImportedBookmarks = 5000;
// Nodes at this depth below a root (the root being 0) and deeper are not read.
inline constexpr std::size_t kMaxBookmarkDepth = 41;
// Deepest nesting of arrays and objects in a Bookmarks file that is read at all: every folder
// is two levels (the node and its children), so about 50,000 nested folders, far beyond what
// anyone builds by hand. The file is read without recursion, so this bounds only the small
// stack of open levels; a deeper file gives no bookmarks.
inline constexpr std::size_t kMaxBookmarksNesting = 100000;

// The http and https bookmarks of a whole Bookmarks text, in document order under the roots
// "bookmark_bar", "other" and "synced", in that order; at most 5,000, titles cut to what the
// merge keeps. A url node's children are not visited. None when the text is not valid JSON; an empty list when it nests deeper than
// kMaxBookmarksNesting.
std::optional<std::vector<Bookmark>> read_chrome_bookmarks(std::string_view text);

// A decimal 64-bit integer with an optional sign and digits only; none otherwise.
std::optional<int64_t> parse_decimal_int64(std::string_view text);

}  // namespace kv::import
