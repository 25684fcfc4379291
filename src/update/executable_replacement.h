// Replacing the running executable with a new file, as POSIX allows: the new bytes go to a
// file beside the executable (same file system), which is renamed over the executable's path;
// the running process keeps its old inode and goes on. Any thread; touches only the files named.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "update/executable_version.h"
#include "update/release.h"

namespace kv {

// The copy's name in the executable's folder: this prefix and six letters or digits.
inline constexpr std::string_view kExecutableCopyPrefix = ".korvel-browser-new-";

// Flushes a folder, so that a rename in it is durable.
Result<void> fsync_folder(const std::string& folder);

struct ReplaceHooks {
  // The version of the program already at the executable's path; none when it cannot tell.
  std::function<std::optional<std::string>(const std::string& path)> read_version = read_executable_version;
  std::function<Result<void>(const std::string& folder)> sync_folder = fsync_folder;
  // Called once the exclusive copy exists, before anything is written to it; for tests.
  std::function<void(const std::string& copy_path)> copy_created;
};

struct Replacement {
  std::string version;   // the version now at the executable's path
  bool replaced = false;  // false: the file there was already the release or newer, and stays
  std::string warning;   // for standard error: what could not be made sure of (the folder flush)
};

// Whether the program can replace its executable in place: not for a packaged app, nor when
// the executable's folder is unknown or refuses the write probe ".korvel-browser-write-<pid>"
// (created, closed and deleted again).
bool can_self_update_in_place(bool packaged, const std::string& executable_path, uint32_t pid);

// Copies `new_file` to a name created exclusively in the executable's folder (so two browsers
// sharing one executable never write the same file), locked while it is written, gives it the
// executable's mode, flushes it, checks the size and digest of that copy on disk against
// `release` (the size is checked when the release names one), and, with the folder locked,
// renames it over `executable_path` unless the program there states a version the release is
// not newer than (then the copy goes and that version is the result: an executable is never
// taken back). Then the folder is flushed; a failed flush is only a warning, since the new file
// is in place. On any failure the copy is removed and the executable is left as it was.
Result<Replacement> replace_executable(const std::string& executable_path, const std::string& new_file,
                                       const Release& release, const ReplaceHooks& hooks = {});

// Removes copies of killed installs from the executable's folder: entries named like the copies
// that no running install holds locked. Errors are ignored.
void remove_executable_copy_leftovers(const std::string& executable_path);

}  // namespace kv
