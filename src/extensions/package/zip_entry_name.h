// Whether a ZIP entry name is a safe relative path inside the unpack folder, and its parts.
// Both "/" and "\" separate parts; empty and "." parts are dropped and ".." takes back the part
// before it. Refused ("unsafe path"): a NUL, a leading separator, any ":" (drive letters, stream
// names), and a ".." that would climb above the folder. Pure; any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kv {

struct ZipEntryPath {
  std::vector<std::string> parts;  // empty only for a folder entry naming the root itself
  bool folder = false;             // the name ends with a separator
};

Result<ZipEntryPath> safe_zip_entry_path(std::string_view name);

}  // namespace kv
