// The local store: history, bookmarks and saved downloads, each with its JSON file in the local
// data folder. Lives in AppState on the event-loop thread; only that thread touches it and its
// files. No operation reports an error: write failures leave the old file and the lists in
// memory as changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kv {

struct Visit {
  std::string url;
  std::string title;   // at most 300 characters when set here
  uint64_t last = 0;   // Unix seconds of the latest visit
  uint32_t count = 0;  // at least 1, saturating

  bool operator==(const Visit&) const = default;
};

struct Bookmark {
  std::string url;
  std::string title;   // at most 200 characters when set by a rename
  uint64_t added = 0;  // Unix seconds

  bool operator==(const Bookmark&) const = default;
};

struct SavedDownload {
  std::string url;     // at most 2,000 characters when stored by store_add_saved_download
  std::string path;    // where the finished file is
  uint64_t finished = 0;  // Unix seconds

  bool operator==(const SavedDownload&) const = default;
};

// The store's files in the local data folder.
inline constexpr std::string_view kHistoryFile = "history.json";
inline constexpr std::string_view kBookmarksFile = "bookmarks.json";
inline constexpr std::string_view kDownloadsFile = "downloads.json";

inline constexpr std::size_t kHistoryMaxEntries = 10000;
inline constexpr std::size_t kSavedDownloadsMax = 1000;
inline constexpr std::size_t kVisitTitleMaxChars = 300;
inline constexpr std::size_t kBookmarkTitleMaxChars = 200;
inline constexpr std::size_t kSavedDownloadUrlMaxChars = 2000;
// history.json is rewritten when more than this many changes are pending.
inline constexpr uint32_t kHistoryChangesBeforeWrite = 24;

struct Store {
  std::vector<Bookmark> bookmarks;     // the user's order
  std::vector<Visit> history;          // newest first
  std::vector<SavedDownload> downloads;  // oldest first
  uint32_t unsaved_history_changes = 0;

  // The local data folder the three files live in.
  std::string folder;
  // Files that existed but were refused at load. Before the first write over such a file it is
  // kept beside it as "<name>.bad", so one damaged element never silently loses the whole list.
  bool bookmarks_rejected = false;
  bool history_rejected = false;
  bool downloads_rejected = false;
};

// Reads bookmarks.json, history.json and downloads.json from `folder`; a missing, unreadable or
// rejected file gives an empty list for that member alone. Never writes.
Store store_load(const std::string& folder);

// Records a visit of an http or https address at `now` (Unix seconds): moves its entry to the
// front with one more visit, or inserts a new one (cutting the history to 10,000 entries);
// counts the change.
void store_add_visit(Store& store, std::string_view url, uint64_t now);
// Sets the title of the first entry with this address (cut to 300 characters); nothing when
// there is none. True when the entry's title changed.
bool store_set_visit_title(Store& store, std::string_view url, std::string_view title);
// Up to `limit` entries, newest first, whose lower-cased url or title contains the lower-cased
// query (full Unicode lower-casing); every entry matches an empty query.
std::vector<Visit> store_search_history(const Store& store, std::string_view query, std::size_t limit);
// Writes history.json and resets unsaved_history_changes, whether or not the write succeeded.
void store_write_history(Store& store);
// Empties the history and writes history.json; a refused history file and its kept copy are
// erased, not kept.
void store_clear_history(Store& store);

// Removes saved downloads with an equal path, appends {url cut to 2,000 characters, path, now},
// keeps the newest 1,000 and writes downloads.json.
void store_add_saved_download(Store& store, std::string_view url, std::string_view path, uint64_t now);
// Empties the saved downloads and writes downloads.json, erasing a refused file and its kept
// copy as store_clear_history does.
void store_clear_saved_downloads(Store& store);
// True when two paths name the same file by their components: repeated "/", "." components
// and a trailing "/" do not matter; names compare as exact bytes.
bool same_download_path(std::string_view a, std::string_view b);
// One text per file in the sense of same_download_path: equal keys exactly for the same file.
std::string download_path_key(std::string_view path);

// Removes every bookmark with exactly this address, then writes bookmarks.json (always).
void store_remove_bookmark(Store& store, std::string_view url);
// Renames the first bookmark with exactly this address: the title trimmed of white space and cut
// to 200 characters, or `host_of(url)` when it trims to nothing; writes bookmarks.json. Nothing
// when no bookmark has this address. `host_of` is the host-without-www helper of the URL code.
void store_rename_bookmark(Store& store, std::string_view url, std::string_view title,
                           const std::function<std::string(std::string_view)>& host_of);

void write_bookmarks_file(Store& store);
void write_saved_downloads_file(Store& store);

// The same three writes for the event loop when it must not wait for the disk: the lists are
// copied now, and their texts built and written on the profile writer's thread
// (store/profile_writer.h), in order with every other profile write.
void store_write_history_soon(Store& store);
void write_bookmarks_file_soon(Store& store);
void write_saved_downloads_file_soon(Store& store);

// The exact file texts; an error when a text in the list is not valid UTF-8 (nothing is written
// then).
Result<std::string> history_json(const std::vector<Visit>& history);
Result<std::string> bookmarks_json(const std::vector<Bookmark>& bookmarks);
Result<std::string> saved_downloads_json(const std::vector<SavedDownload>& downloads);

// Strict readers of the three files' texts (an array of records, each in object or positional
// form).
Result<std::vector<Visit>> read_history_json(std::string_view text);
Result<std::vector<Bookmark>> read_bookmarks_json(std::string_view text);
Result<std::vector<SavedDownload>> read_saved_downloads_json(std::string_view text);

}  // namespace kv
