// Reads the bookmarks, history and downloads of one other-browser profile. Import worker thread.
#pragma once

#include <cstddef>
#include <string>

#include "base/result.h"
#include "import/database_copy.h"
#include "import/import_source.h"

namespace kv::import {

inline constexpr std::size_t kMaxImportedVisits = 10000;
inline constexpr std::size_t kMaxImportedDownloads = 1000;

// The lists asked for, each in the order read (limits applied before the address filters).
// The databases are read from private copies made under `temp_parent` (the browser's local
// data folder), removed again on every path out. Errors: "unreadable", "locked", "invalid",
// "too large", "not enough disk space", or the system's text when the temporary folder cannot
// be made.
// `limits` bound each database read (see database_copy.h).
Result<ImportResult> import_browser_data(const ImportSource& source, ImportSwitches switches,
                                         const std::string& temp_parent, ReadLimits limits = kImportReadLimits);

// The two engines' readers behind import_browser_data.
Result<ImportResult> import_firefox_data(const std::string& profile, ImportSwitches switches,
                                         const std::string& temp_parent, ReadLimits limits);
Result<ImportResult> import_chromium_data(const std::string& profile, ImportSwitches switches,
                                          const std::string& temp_parent, ReadLimits limits);

}  // namespace kv::import
