// The bookmark tree of a Chromium-family profile ("Bookmarks", JSON). Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "base/json/value.h"
#include "store/store.h"

namespace kv::import {

inline constexpr std::size_t kMaxImportedBookmarks = 5000;
// Nodes at this depth below a root (the root being 0) and deeper are not read.
inline constexpr std::size_t kMaxBookmarkDepth = 41;

// Appends the http and https bookmarks under `node` in document order, stopping at 5,000.
void walk_chrome_bookmark_node(const json::Value& node, std::vector<Bookmark>& list, std::size_t depth);

// The bookmarks of a whole Bookmarks text: its roots "bookmark_bar", "other" and "synced", in
// that order. None when the text is not valid JSON.
std::optional<std::vector<Bookmark>> read_chrome_bookmarks(std::string_view text);

// A decimal 64-bit integer with an optional sign and digits only; none otherwise.
std::optional<int64_t> parse_decimal_int64(std::string_view text);

}  // namespace kv::import
