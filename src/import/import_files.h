// Reading and copying the other browsers' files. Only regular files are touched (links are
// followed), and each with a size cap, so a FIFO or device named like a profile file can never
// block the import and a runaway file cannot fill the disk. Any thread.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"

namespace kv::import {

// A History or places.sqlite database, and each of its "-wal" and "-journal" companions.
inline constexpr uint64_t kMaxDatabaseBytes = uint64_t{4} << 30;  // 4 GiB
// Bookmarks and Local State.
inline constexpr uint64_t kMaxJsonFileBytes = uint64_t{256} << 20;  // 256 MiB
inline constexpr uint64_t kMaxProfilesIniBytes = uint64_t{1} << 20;  // 1 MiB

// The error text of a file over its cap.
inline constexpr const char* kTooLargeError = "too large";
// The error text of a copy that would not fit on the disk.
inline constexpr const char* kNoRoomError = "not enough disk space";
// Room left free beside every copy, so that an import never fills the disk to its last byte.
inline constexpr uint64_t kFreeSpaceReserveBytes = uint64_t{64} << 20;  // 64 MiB
// The error text of a path that is not a regular file (missing, a folder, a FIFO, a device).
inline constexpr const char* kNotAFileError = "not a file";

// True when `path` names a regular file, following links.
bool is_regular_file(const std::string& path);
// True when `path` names a folder, following links.
bool is_directory(const std::string& path);

// The size of the regular file at `path`, following links; 0 when there is none.
uint64_t regular_file_size(const std::string& path);

// Ok when the file system holding `folder` has `bytes` free for this user beyond the reserve;
// kNoRoomError otherwise. A file system that cannot be asked is taken to have room.
Result<void> check_free_space(const std::string& folder, uint64_t bytes);

// The whole content of the regular file at `path`; kNotAFileError, kTooLargeError when it
// holds more than `max_bytes`, or the system's error text.
Result<std::string> read_regular_file(const std::string& path, uint64_t max_bytes);

// Copies the regular file `from` to the new file `to` (which must not exist; created with mode
// 0600). Same errors as read_regular_file; a partial copy is removed.
Result<void> copy_regular_file(const std::string& from, const std::string& to, uint64_t max_bytes);

}  // namespace kv::import
