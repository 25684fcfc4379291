// The three store files: their records, strict readers, exact writers and the load at start-up.
#include "base/json/record.h"
#include "store/profile_file.h"
#include "store/profile_writer.h"
#include "store/store.h"

namespace kv {

template <>
struct json::RecordFields<Visit> {
  static constexpr auto fields = std::tuple{required_field("url", &Visit::url), required_field("title", &Visit::title),
                                            required_field("last", &Visit::last), required_field("count", &Visit::count)};
};

template <>
struct json::RecordFields<Bookmark> {
  static constexpr auto fields = std::tuple{required_field("url", &Bookmark::url),
                                            required_field("title", &Bookmark::title),
                                            required_field("added", &Bookmark::added)};
};

template <>
struct json::RecordFields<SavedDownload> {
  static constexpr auto fields = std::tuple{required_field("url", &SavedDownload::url),
                                            required_field("path", &SavedDownload::path),
                                            required_field("finished", &SavedDownload::finished)};
};

namespace {

// Reads one list; returns whether an existing file was refused (unreadable or invalid).
template <class T>
bool load_list(const std::string& folder, std::string_view name, std::vector<T>& out) {
  ProfileFileRead file = read_profile_file(folder, name);
  if (file.status == ProfileFileRead::Status::kMissing) return false;
  if (file.status == ProfileFileRead::Status::kUnreadable) return true;
  Result<std::vector<T>> list = json::read_document<std::vector<T>>(file.text);
  if (!list) return true;
  out = std::move(*list);
  return false;
}

// Writes one list whole; a file refused at load is kept as "<name>.bad" first.
template <class T>
void write_list(const std::string& folder, std::string_view name, const std::vector<T>& list, bool& rejected) {
  (void)save_profile_file(folder, name, json::write_document(list), &rejected);
}

// The same write built and done on the profile writer's thread from a copy of the list. A file
// still to be kept as "<name>.bad" is written here and now, so that copy comes first.
template <class T>
void write_list_soon(const std::string& folder, std::string_view name, const std::vector<T>& list, bool& rejected) {
  if (rejected) {
    write_list(folder, name, list, rejected);
    return;
  }
  write_profile_file_later(folder, std::string(name),
                           [list]() -> Result<std::string> { return json::write_document(list); });
}

// Empties one list and its file. A clear erases: a refused file is overwritten rather than kept,
// and a copy kept earlier goes too.
template <class T>
void clear_list(const std::string& folder, std::string_view name, std::vector<T>& list, bool& rejected) {
  list.clear();
  rejected = false;
  write_list(folder, name, list, rejected);
  remove_rejected_file(folder, name);
}

}  // namespace

Result<std::string> history_json(const std::vector<Visit>& history) { return json::write_document(history); }
Result<std::string> bookmarks_json(const std::vector<Bookmark>& bookmarks) { return json::write_document(bookmarks); }
Result<std::string> saved_downloads_json(const std::vector<SavedDownload>& downloads) {
  return json::write_document(downloads);
}

Result<std::vector<Visit>> read_history_json(std::string_view text) {
  return json::read_document<std::vector<Visit>>(text);
}
Result<std::vector<Bookmark>> read_bookmarks_json(std::string_view text) {
  return json::read_document<std::vector<Bookmark>>(text);
}
Result<std::vector<SavedDownload>> read_saved_downloads_json(std::string_view text) {
  return json::read_document<std::vector<SavedDownload>>(text);
}

Store store_load(const std::string& folder) {
  Store store;
  store.folder = folder;
  store.bookmarks_rejected = load_list(folder, kBookmarksFile, store.bookmarks);
  store.history_rejected = load_list(folder, kHistoryFile, store.history);
  store.downloads_rejected = load_list(folder, kDownloadsFile, store.downloads);
  return store;
}

void store_write_history(Store& store) {
  write_list(store.folder, kHistoryFile, store.history, store.history_rejected);
  store.unsaved_history_changes = 0;
}

void store_write_history_soon(Store& store) {
  write_list_soon(store.folder, kHistoryFile, store.history, store.history_rejected);
  store.unsaved_history_changes = 0;
}

void store_clear_history(Store& store) {
  clear_list(store.folder, kHistoryFile, store.history, store.history_rejected);
  store.unsaved_history_changes = 0;
}

void store_clear_saved_downloads(Store& store) {
  clear_list(store.folder, kDownloadsFile, store.downloads, store.downloads_rejected);
}

void write_bookmarks_file(Store& store) {
  write_list(store.folder, kBookmarksFile, store.bookmarks, store.bookmarks_rejected);
}

void write_saved_downloads_file(Store& store) {
  write_list(store.folder, kDownloadsFile, store.downloads, store.downloads_rejected);
}

void write_bookmarks_file_soon(Store& store) {
  write_list_soon(store.folder, kBookmarksFile, store.bookmarks, store.bookmarks_rejected);
}

void write_saved_downloads_file_soon(Store& store) {
  write_list_soon(store.folder, kDownloadsFile, store.downloads, store.downloads_rejected);
}

}  // namespace kv
