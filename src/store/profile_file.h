// Whole-file reads and writes of the profile files. A write builds the text first, puts it in a
// temporary file beside the target (the target's extension replaced by "tmp"), flushes it to
// disk and renames it over the target, so a failure or a crash leaves the old file or the new
// one, never a part. Folders are created with mode 0700: they hold private browsing data.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace kv {

// `folder` joined with `name`; an empty folder leaves the name bare (relative to the current
// directory).
std::string profile_path(const std::string& folder, std::string_view name);

// "history.json" -> "history.tmp", "a.b.json" -> "a.b.tmp", "name" -> "name.tmp".
std::string replace_extension(std::string_view name, std::string_view extension);

// Creates `folder` and its missing parents, each with mode 0700.
Result<void> create_data_folder(const std::string& folder);

// The whole-file write. Callers of the profile files ignore the result; tests read it.
Result<void> write_profile_file(const std::string& folder, std::string_view name, std::string_view text);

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
