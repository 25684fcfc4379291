// Replacing the running executable with a new file, as POSIX allows: the new bytes go to a
// file beside the executable (same file system), which is renamed over the executable's path;
// the running process keeps its old inode and goes on. Any thread; touches only the files named.
#pragma once

#include <cstdint>
#include <string>

#include "base/result.h"
#include "update/release.h"

namespace kv {

// Whether the program can replace its executable in place: not for a packaged app, nor when
// the executable's folder is unknown or refuses the write probe ".korvel-browser-write-<pid>"
// (created, closed and deleted again).
bool can_self_update_in_place(bool packaged, const std::string& executable_path, uint32_t pid);

// Copies `new_file` to a name created exclusively in the executable's folder (so two browsers
// sharing one executable never write the same file), gives it the executable's mode, flushes it,
// checks the size and digest of that copy on disk against `release` (the size is checked when
// the release names one), renames it over `executable_path` and flushes the folder. On any
// failure the copy is removed and the executable is left as it was.
Result<void> replace_executable(const std::string& executable_path, const std::string& new_file,
                                const Release& release);

}  // namespace kv
