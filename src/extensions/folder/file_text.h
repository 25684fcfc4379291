// Whole-file reads and replacing writes for the Extensions folder. A replacing write goes to a
// temporary file beside the target (the name with ".kvtmp" appended, which breaks the slug
// rule), is flushed to disk and renamed over the target, so a full disk or a crash leaves the
// old file whole. Any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace kv {

// The file's bytes; none when it cannot be opened or read.
std::optional<std::string> read_file_text(const std::string& path);

// Replaces `path` with `bytes`; on failure the old file (if any) is untouched and the temporary
// file is removed. The error is the system's text.
Result<void> replace_file_text(const std::string& path, std::string_view bytes);

}  // namespace kv
