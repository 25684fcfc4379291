// Whole-file reads and writes of the profile files. A write builds the text first, puts it in a
// temporary file beside the target, flushes it to disk and renames it over the target, so a
// failure or a crash leaves the old file or the new one, never a part. The temporary file gets a
// name no one can guess ("history.<16 hex digits>.tmp"), is created exclusively and never through
// a link, so neither a second writer nor a link planted in the folder can redirect the write.
// Folders are created with mode 0700: they hold private browsing data. Used on the event-loop
// thread (and at start-up before it runs).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kv {

// `folder` joined with `name`; an empty folder leaves the name bare (relative to the current
// directory).
std::string profile_path(const std::string& folder, std::string_view name);

// "history.json" -> "history.tmp", "a.b.json" -> "a.b.tmp", "name" -> "name.tmp".
std::string replace_extension(std::string_view name, std::string_view extension);

// A fresh temporary name for a write of `name`: "history.json" -> "history.<16 hex>.tmp".
std::string temporary_name(std::string_view name);
// True when `entry` is a temporary name of `name`: the fresh form above or the fixed
// "<stem>.tmp" of earlier versions.
bool is_temporary_name_of(std::string_view entry, std::string_view name);

// Creates `folder` and its missing parents, each with mode 0700.
Result<void> create_data_folder(const std::string& folder);

// The whole-file write. The error text names the target and the system's reason.
Result<void> write_profile_file(const std::string& folder, std::string_view name, std::string_view text);

// The save every profile file goes through: a file refused at load (`*rejected` true) is first
// kept as "<name>.bad" (then `*rejected` becomes false; when it cannot be kept nothing is
// written, so the refused file is never lost), then the whole-file write of `text`. A failure,
// a text that could not be built included, writes one line naming the file and the reason to
// standard error and marks the file (profile_save_failed); nothing else is reported. Does nothing
// while profile writes are off or in a read-only folder.
Result<void> save_profile_file(const std::string& folder, std::string_view name, const Result<std::string>& text,
                               bool* rejected = nullptr);

// Profile writes are on by default. The self-test turns them off: it runs beside a browser that
// owns the profile and must not write its files. Set once at start-up, on the main thread.
void set_profile_writes_enabled(bool enabled);
bool profile_writes_enabled();

// A data folder on a read-only file system: saves there do nothing, silently (start-up says so
// once). Set at start-up, on the main thread, before any save.
void set_profile_folder_read_only(const std::string& folder);
bool is_profile_folder_read_only(const std::string& folder);

// True when the last finished save of `name` in `folder` failed (saves still queued for the
// profile writer do not count yet); its next success clears it. The owner saves such a file
// again at its next change and at close, so what a full disk refused is not lost.
bool profile_save_failed(const std::string& folder, std::string_view name);

// Removes temporary files of `names` in `folder` left by saves that were cut short (the
// process killed between the create and the rename). Only for the process that owns the
// profile: another writer's temporary file would be taken from under it.
void remove_leftover_temporary_files(const std::string& folder, std::initializer_list<std::string_view> names);

struct ProfileFileRead {
  enum class Status { kRead, kMissing, kUnreadable };
  Status status = Status::kMissing;
  std::string text;
};

// The whole file as bytes.
ProfileFileRead read_profile_file(const std::string& folder, std::string_view name);

// Keeps a file that was refused at load as "<name with extension bad>" before it is first
// overwritten. The original stays in place until the overwrite. False when it could not be kept.
bool keep_rejected_file(const std::string& folder, std::string_view name);
// Removes the kept copy of a refused file, if there is one.
void remove_rejected_file(const std::string& folder, std::string_view name);


}  // namespace kv
