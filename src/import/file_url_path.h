// The local path a Firefox download annotation names as a file URL. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv::import {

// "/" and the percent-decoded segments of a file URL without a host or with the host
// "localhost". None for any other URL, another host (a share this machine cannot name), or a
// segment that does not decode to valid UTF-8 or whose decoded text holds "/" or NUL: such a
// path could not be written to downloads.json, or would name a different file.
std::optional<std::string> file_url_to_path(std::string_view file_url);

}  // namespace kv::import
