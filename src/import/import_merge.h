// The merge of an import into the local store, under the store's limits, and the writes of the
// changed files. Event-loop thread (the store's thread).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "import/import_source.h"
#include "store/store.h"

namespace kv::import {

inline constexpr std::size_t kMaxStoreBookmarks = 5000;
inline constexpr std::size_t kMaxImportedUrlBytes = 4000;

// Entries appended by a merge (before the history and download cuts).
struct ImportCounts {
  std::size_t bookmarks = 0;
  std::size_t history = 0;
  std::size_t downloads = 0;
};

// Merges the three lists in turn: new bookmarks at the end (at most 5,000 in the store, no
// repeated address, empty titles named after the host by `host_of`), new visits appended and
// known ones updated (larger count and time, empty title filled), the history re-sorted
// newest first and cut to 10,000; new downloads by path, re-sorted oldest first and cut to
// 1,000. Queues the writes of bookmarks.json, history.json and downloads.json where entries
// were added (store/profile_writer.h); history that was only updated is counted as pending
// changes, so it reaches history.json by the next history write at the latest (the close
// included).
ImportCounts merge_import_result(Store& store, ImportResult result,
                                 const std::function<std::string(std::string_view)>& host_of);

}  // namespace kv::import
